/*
 * Builds and runs the latency dialog: an overlay over its parent that dims it, centres a panel
 * (header, column caption, ranked list and footer) and keeps keyboard and wheel input to itself.
 * The constructor assembles the panel and links the list's contentHeightChanged to placePanel. It
 * also installs the dialog as event filter on each panel button, opens, and puts the focus on
 * "ГОТОВО". placePanel sizes the panel from the layout's hint and the list's content height, and
 * runs again on each resize and each change in row count. Scroll keys reach the list through
 * scrollFor, whether they arrive at the dialog or at a focused button. closeEvent hands the focus
 * back to the widget remembered at construction.
 */
#include "ui/latency/node_ping_results_dialog.h"

#include "ui/fonts.h"
#include "ui/glass/soft_shadow.h"
#include "ui/icons.h"
#include "ui/latency/node_ping_results_list.h"
#include "ui/paint.h"
#include "ui/theme.h"
#include "ui/widgets/elided_line.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/hairline.h"
#include "ui/widgets/labels.h"
#include "ui/widgets/painted_button.h"
#include "xray/node_ping_results_holder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>

namespace {

// The header's small tile with the speedometer.
class Tile : public QWidget {
public:
    explicit Tile(QWidget* parent)
        : QWidget(parent)
    {
        // A fixed square of the theme's tile size, so the header row can neither stretch nor
        // squeeze it.
        setFixedSize(Theme::kDialog.tile, Theme::kDialog.tile);
    }

protected:
    // Fills the whole square as an outline-free rounded rectangle, then centres the speed glyph on
    // it at size 21 in the main text colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(Theme::kDialogHeaderTile));
        painter.drawRoundedRect(QRectF(rect()), Theme::kDialog.tileRadius, Theme::kDialog.tileRadius);
        Paint::icon(painter, Icons::kSpeed, QRectF(rect()), QColor::fromRgba(Theme::kText), 21);
    }
};

// A flat button of the panel, an icon alone or a text label, tinted while hovered.
class PanelButton : public PaintedButton {
public:
    PanelButton(char16_t icon, const QString& label, std::function<void()> onPressed, QWidget* parent)
        : PaintedButton(parent)
        , m_icon(icon)
    {
        setText(label);
        // An empty label makes a round icon button of fixed square size; otherwise the width is
        // the label's advance in the caption font plus the theme's text room, so the button fits
        // its text.
        if (label.isEmpty())
            setFixedSize(Theme::kDialog.iconButton, Theme::kDialog.iconButton);
        else
            setFixedSize(QFontMetrics(labelFont()).horizontalAdvance(label) + Theme::kDialog.textButtonRoom,
                         Theme::kDialog.textButtonHeight);
        // The callback is moved into the clicked slot and tested there, so an empty std::function
        // gives a button that does nothing when clicked.
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
            if (onPressed)
                onPressed();
        });
    }

protected:
    // Shared by the constructor's width measure and paintEvent, so the measured and the drawn text
    // use the same font.
    static QFont labelFont() { return Labels::caption(12); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool iconOnly = text().isEmpty();
        // The hover fill follows the button's shape: a circle for icon buttons, a rounded
        // rectangle of the small-action radius for text buttons.
        if (hoverOn()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(Theme::kDialogHover));
            if (iconOnly)
                painter.drawEllipse(QRectF(rect()));
            else
                painter.drawRoundedRect(QRectF(rect()), Theme::kSmallAction.radius,
                                        Theme::kSmallAction.radius);
        }
        if (iconOnly) {
            // The icon brightens from the secondary to the main text colour under the pointer.
            Paint::icon(painter, m_icon, QRectF(rect()),
                        QColor::fromRgba(hovered() ? Theme::kText : Theme::kSecondaryText), 19);
        } else {
            painter.setFont(labelFont());
            painter.setPen(QColor::fromRgba(Theme::kText));
            painter.drawText(QRectF(rect()).adjusted(1, 0, 0, 0), Qt::AlignCenter, text());
        }
        // The focus ring is drawn last, over fill and content, in the same shape as the hover
        // fill.
        if (!showsFocusRing())
            return;
        if (iconOnly)
            FocusRing::paintEllipse(painter, QRectF(rect()));
        else
            FocusRing::paint(painter, QRectF(rect()), Theme::kSmallAction.radius);
    }

private:
    // Glyph drawn only when the label is empty; text buttons pass 0 and never read it.
    char16_t m_icon;
};

} // namespace

NodePingResultsDialog::NodePingResultsDialog(std::shared_ptr<NodePingResultsHolder> results,
                                             QString groupLabel, QWidget* parent,
                                             std::function<void()> onStop)
    : DialogOverlay(parent)
{
    setObjectName(QStringLiteral("node-ping-results-dialog"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("ЗАДЕРЖКА УЗЛОВ"));
    setAccessibleDescription(groupLabel);
    panel()->setObjectName(QStringLiteral("node-ping-results-panel"));

    // 1: the header.
    auto* header = new QWidget(panel());
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 18, 14, 10);
    headerRow->setSpacing(12);
    headerRow->addWidget(new Tile(header), 0, Qt::AlignVCenter);
    auto* titles = new QWidget(header);
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    titleColumn->addWidget(
        Labels::make(QStringLiteral("ЗАДЕРЖКА УЗЛОВ"), Labels::caption(12), Theme::kText, titles));
    auto* label = new ElidedLine(Fonts::text(12.5), QColor::fromRgba(Theme::kSecondaryText), 0, titles);
    label->setObjectName(QStringLiteral("node-ping-group-label"));
    label->setText(groupLabel);
    titleColumn->addWidget(label);
    headerRow->addWidget(titles, 1);
    auto* closeButton = new PanelButton(
        Icons::kClose, {}, [this] { close(); }, header);
    closeButton->setObjectName(QStringLiteral("node-ping-close"));
    closeButton->setToolTip(QStringLiteral("Закрыть"));
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    headerRow->addWidget(closeButton, 0, Qt::AlignTop);

    // 2: the column header, aligned with the rows' text and result cell.
    auto* columns = new QWidget(panel());
    auto* columnRow = new QHBoxLayout(columns);
    columnRow->setContentsMargins(20, 8, 20, 8);
    columnRow->addWidget(Labels::make(QStringLiteral("СЕРВЕР · HTTPS ЧЕРЕЗ XRAY"), Labels::caption(10.5),
                                      Theme::kCaption, columns));
    columnRow->addStretch(1);
    columnRow->addWidget(
        Labels::make(QStringLiteral("RTT"), Labels::caption(10.5), Theme::kCaption, columns));

    // 3: the list.
    const std::shared_ptr<NodePingResultsHolder> holder = results;
    // results is moved into the list here, so the copy in holder is what the footer reads below;
    // results itself is empty after this line.
    m_list = new NodePingResultsList(std::move(results), panel());
    // Each change in the number of rows resizes the panel, so it grows as entries arrive until the
    // limits in placePanel stop it.
    connect(m_list, &NodePingResultsList::contentHeightChanged, this, &NodePingResultsDialog::placePanel);

    // 4: the footer.
    auto* footer = new QWidget(panel());
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 10, 12, 12);
    footerRow->setSpacing(8);
    auto* note = new ElidedLine(Fonts::text(11.5), QColor::fromRgba(Theme::kFaintText), Icons::kLock, footer);
    note->setText(QStringLiteral("Отдельные проверки · системный proxy не меняется"));
    footerRow->addWidget(note, 1);
    // The stop button is made only with a callback, a holder, and a check not yet released; a
    // dialog opened over a finished check shows "ГОТОВО" alone. The ended connection has the
    // button as context, so it goes away with the button.
    if (onStop && holder && !holder->released()) {
        auto* stop = new PanelButton(0, QStringLiteral("ОСТАНОВИТЬ"), std::move(onStop), footer);
        stop->setObjectName(QStringLiteral("node-ping-stop"));
        // Once the check is over there is nothing left to stop.
        connect(holder.get(), &NodePingResultsHolder::ended, stop, &QWidget::hide);
        footerRow->addWidget(stop);
    }
    auto* done = new PanelButton(
        0, QStringLiteral("ГОТОВО"), [this] { close(); }, footer);
    done->setObjectName(QStringLiteral("node-ping-done"));
    footerRow->addWidget(done);

    // Only the list has stretch factor 1, so any height the panel gets beyond the other rows'
    // hints goes to it.
    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(columns);
    layout->addWidget(new Hairline(Theme::kPingHairline, panel()));
    layout->addWidget(m_list, 1);
    layout->addWidget(new Hairline(Theme::kPingHairline, panel()));
    layout->addWidget(footer);
    // Runs after every button exists, the stop button included when made, so each one sends its
    // key presses through eventFilter.
    for (QAbstractButton* button : panel()->findChildren<QAbstractButton*>())
        button->installEventFilter(this);

    // The focus comes back where it was when the dialog goes. Meanwhile it rests on
    // "ГОТОВО", so Enter or Space closes the dialog; with the ring shown when the dialog was
    // opened from the keyboard.
    QWidget* before = QApplication::focusWidget();
    // Kept as a QPointer, so a widget deleted while the dialog is up reads back as null in
    // closeEvent.
    m_returnFocus = before;
    const auto* button = qobject_cast<const PaintedButton*>(before);
    // A PaintedButton showing its focus ring marks a keyboard opening; any other focus widget, or
    // none, counts as a mouse opening.
    const bool fromKeyboard = button && button->showsFocusRing();
    open();
    // The reason passed on carries over how the dialog was opened: Tab focus for a keyboard
    // opening, other focus otherwise.
    done->setFocus(fromKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

NodePingResultsDialog::~NodePingResultsDialog() = default;

void NodePingResultsDialog::resizeEvent(QResizeEvent*)
{
    // Keeps the panel centred and within the margins each time the overlay's size changes.
    placePanel();
}

void NodePingResultsDialog::placePanel()
{
    const int margin = Theme::kDialog.margin;
    const QRect room = rect().marginsRemoved(QMargins(margin, margin, margin, margin));
    // Width is the theme maximum or the room inside the margins, whichever is smaller.
    const int width = qMin(Theme::kDialog.maximum.width(), room.width());
    // Everything but the list at its natural height, plus the list's rows.
    const int chrome = panel()->layout()->sizeHint().height() - m_list->sizeHint().height();
    // Example: a layout hint of 520 with a list hint of 400 gives a chrome of 120; six rows of 60
    // then want 480, and a room of 450 caps the height at 450, leaving the list to scroll.
    const int wanted = chrome + m_list->contentHeight();
    // qMax keeps the height at zero when the overlay is smaller than its margins; the width is
    // clamped the same way below.
    const int height = qMax(0, std::min({Theme::kDialog.maximum.height(), room.height(), wanted}));
    QRect place(0, 0, qMax(0, width), height);
    // Centred on the overlay's own rect, not the room, so the margins limit only the size.
    place.moveCenter(rect().center());
    panel()->setGeometry(place);
    // Repaints the dim and the shadow, which follow the panel to its new place.
    update();
}

void NodePingResultsDialog::paintEvent(QPaintEvent* event)
{
    // The panel covers all but its rounded corners: only what lies around it is painted.
    const QRect panelRect = panel()->geometry();
    // Subtracting the panel twice, once without a radius-tall band at top and bottom and once
    // without a radius-wide band at each side, leaves four radius-sized corner squares in the
    // painted region. qCeil rounds a fractional radius up so each square holds its whole rounded
    // corner: a radius of 11.5 gives 12 by 12 squares.
    const int radius = qCeil(Theme::kDialog.radius);
    const QRegion around = event->region() - QRegion(panelRect.adjusted(0, radius, 0, -radius)) -
                           QRegion(panelRect.adjusted(radius, 0, -radius, 0));
    // Nothing is painted when the exposed area lies wholly inside the panel.
    if (around.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRegion(around);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each rectangle of the region is filled, not the whole widget, so the dim lands only around
    // the panel and in its corner squares.
    for (const QRect& part : around)
        painter.fillRect(part, QColor::fromRgba(Theme::kDialogDim));
    // A wide soft shadow under the panel, falling below it.
    const Theme::DialogMetrics& dialog = Theme::kDialog;
    const QRectF body =
        QRectF(panelRect)
            .translated(0, dialog.shadowOffset)
            .adjusted(-dialog.shadowSpread, -dialog.shadowSpread, dialog.shadowSpread, dialog.shadowSpread);
    // The shadow image spans the whole overlay but is clipped to the same region, and is drawn
    // after the dim so it darkens it. Its rect is the panel moved down by the offset and grown by
    // the spread on every side, with the radius grown by the same spread.
    painter.drawImage(QPointF(0, 0), SoftShadow::image(size(),
                                                       {body, dialog.radius + dialog.shadowSpread,
                                                        Theme::kDialogShadow, dialog.shadowBlur},
                                                       devicePixelRatioF()));
}

void NodePingResultsDialog::closeEvent(QCloseEvent* event)
{
    // One read of the guarded pointer: each read may find the widget gone.
    QWidget* returnFocus = m_returnFocus.data();
    // The focus goes back only while it is still inside the dialog and the remembered widget is
    // shown; if it has already moved elsewhere it stays there. With no focus widget, isAncestorOf
    // gets null and returns false.
    if (returnFocus && returnFocus->isVisible() && isAncestorOf(QApplication::focusWidget()))
        returnFocus->setFocus(Qt::OtherFocusReason);
    // The base handler accepts the event, so the close goes ahead.
    QWidget::closeEvent(event);
}

void NodePingResultsDialog::wheelEvent(QWheelEvent* event)
{
    // The page under the dialog does not scroll.
    event->accept();
}

void NodePingResultsDialog::dismiss()
{
    // Goes through close(), so closeEvent returns the focus however DialogOverlay dismisses.
    close();
}

bool NodePingResultsDialog::scrollFor(int key)
{
    // The rows are no choices, so the list takes no focus; the dialog scrolls it for the
    // keys that scroll a list.
    std::optional<QAbstractSlider::SliderAction> action;
    // Tab, Enter, Escape and every other key fall to the default and return false, so the caller
    // handles them as usual.
    switch (key) {
    case Qt::Key_Down:
        action = QAbstractSlider::SliderSingleStepAdd;
        break;
    case Qt::Key_Up:
        action = QAbstractSlider::SliderSingleStepSub;
        break;
    case Qt::Key_PageDown:
        action = QAbstractSlider::SliderPageStepAdd;
        break;
    case Qt::Key_PageUp:
        action = QAbstractSlider::SliderPageStepSub;
        break;
    case Qt::Key_Home:
        action = QAbstractSlider::SliderToMinimum;
        break;
    case Qt::Key_End:
        action = QAbstractSlider::SliderToMaximum;
        break;
    default:
        return false;
    }
    // triggerAction applies the step and clamps the value to the scroll bar's range, so Up at the
    // top or End at the bottom does nothing. A single step is a third of a row, as the list sets
    // it.
    m_list->verticalScrollBar()->triggerAction(*action);
    return true;
}

// Key presses seen on the parent widget go straight to DialogOverlay::eventFilter. A scroll key on
// any other watched object, such as Down on "ГОТОВО", scrolls the list and is eaten before the
// button sees it.
bool NodePingResultsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A button would take the arrows to move the focus: with the focus on one, they
    // scroll the list as well.
    if (event->type() == QEvent::KeyPress && watched != parentWidget() &&
        scrollFor(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return DialogOverlay::eventFilter(watched, event);
}

void NodePingResultsDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys that do not scroll, such as Escape, are left to DialogOverlay::keyPressEvent.
    if (!scrollFor(event->key()))
        DialogOverlay::keyPressEvent(event);
    // No key goes on to the page under the dialog.
    event->accept();
}

bool NodePingResultsDialog::focusNextPrevChild(bool next)
{
    // Keyboard focus moves among the dialog's own buttons and never to the page behind.
    QList<QWidget*> chain;
    // Takes every descendant that accepts Tab focus and is visible within the dialog, so the list
    // (NoFocus) and a hidden stop button drop out.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(this))
            chain.append(widget);
    }
    // With nothing focusable the move is still reported as done, so Qt does not hand the focus to
    // the page.
    if (chain.isEmpty())
        return true;
    qsizetype at = chain.indexOf(focusWidget());
    // From outside the chain the move starts at an end: the first going forward, the last going
    // back. Inside it, stepping back adds size minus one so the modulo never sees a negative
    // value: with three buttons, back from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives 0.
    at = at < 0 ? (next ? 0 : chain.size() - 1) : (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
