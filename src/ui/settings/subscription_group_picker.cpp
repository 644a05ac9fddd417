/*
 * A panel for picking the active subscription group. setGroups copies the entries into m_groups
 * and loads the combo with each entry's text, keeping its id as item data. showEntryDetails then
 * reads the combo's current index back into m_groups to show or hide the refresh and remove
 * buttons, the facts line and the refreshed line. The popup's delegate asks for each row's facts
 * by row number through a lambda over m_groups, so combo rows and m_groups must stay in the same
 * order. User choices and the two buttons hand a group id to the matching callback in Actions.
 */
#include "ui/settings/subscription_group_picker.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/subscription_facts_text.h"
#include "ui/theme.h"
#include "ui/widgets/elided_line.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/labels.h"
#include "ui/widgets/scroll_style.h"
#include "ui/window/icon_button.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The drop-down draws itself: the chosen entry's text cut with an ellipsis and a small
// chevron, without the platform's box, so it sits quietly on the panel.
class GroupComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // These fixed hints replace QComboBox's own, which are computed from the entries, so a long
    // group name cannot widen the row. The Expanding policy set by the picker still lets the combo
    // grow past 160.
    QSize minimumSizeHint() const override { return {60, 30}; }
    QSize sizeHint() const override { return {160, 30}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Any focus gets the hover tint. The focus ring further down is only for keyboard focus.
        if (m_hovered || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(Theme::kDialogHover));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // The text keeps 8 px on the left and leaves the chevron's column plus 4 px free on the
        // right. With a width of 200 and a chevronWidth of 22, the text runs from x 8 to 174.
        const QRect textRect = rect().adjusted(8, 0, -Theme::kGroupPicker.chevronWidth - 4, 0);
        painter.setFont(font());
        painter.setPen(QColor::fromRgba(Theme::kText));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));

        // The chevron is centred in its column, 6 px from the right edge: at width 200 its centre
        // x is 200 − 6 − 11 = 183. It sits 1 px below the middle and is a 9 px wide "v" pointing
        // down.
        const QPointF centre(width() - 6 - Theme::kGroupPicker.chevronWidth / 2.0, height() / 2.0 + 1);
        QPainterPath chevron;
        chevron.moveTo(centre + QPointF(-4.5, -2.5));
        chevron.lineTo(centre + QPointF(0, 2));
        chevron.lineTo(centre + QPointF(4.5, -2.5));
        painter.setPen(
            QPen(QColor::fromRgba(Theme::kSecondaryText), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
        if (hasFocus() && m_keyboardFocus)
            FocusRing::paint(painter, QRectF(rect()), 8);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // When visibleFor gives no answer for this focus reason, the previous keyboard-focus state
        // is kept.
        if (const std::optional<bool> ring = FocusRing::visibleFor(event->reason()))
            m_keyboardFocus = *ring;
        QComboBox::focusInEvent(event);
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The paint depends on m_hovered, so a repaint is requested on every change.
        m_hovered = true;
        update();
        QComboBox::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hovered = false;
        update();
        QComboBox::leaveEvent(event);
    }

private:
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

// The same font serves FactsLine::sizeHint and the drawing, so the line is as tall as the text it
// paints.
QFont factsFont()
{
    return Fonts::text(11.5, QFont::DemiBold);
}

void drawFacts(QPainter& painter, const QRectF& rect, const QList<SubscriptionFactPart>& parts)
{
    SubscriptionFactsText::draw(painter, rect, factsFont(), parts, QColor::fromRgba(Theme::kSecondaryText),
                                QColor::fromRgba(Theme::kSubscriptionWarning));
}

// The line under the row: the provider's words about the group shown.
class FactsLine : public QWidget {
public:
    explicit FactsLine(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setParts(const QList<SubscriptionFactPart>& parts)
    {
        // When the parts are equal it returns early, with no repaint and no reset of the
        // accessible name.
        if (parts == m_parts)
            return;
        m_parts = parts;
        // The accessible name is the parts joined with " · ", so assistive tools read what the
        // line shows.
        setAccessibleName(SubscriptionFactsText::joined(parts));
        update();
    }
    const QList<SubscriptionFactPart>& parts() const { return m_parts; }
    // The height is one line of the facts font plus 2 px. A width of 0 leaves the width to the
    // layout.
    QSize sizeHint() const override { return {0, QFontMetrics(factsFont()).height() + 2}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawFacts(painter, QRectF(rect()), m_parts);
    }

private:
    QList<SubscriptionFactPart> m_parts;
};

// A row of the list of groups: the entry's text and, when its provider says anything,
// a second line with its words.
class GroupItemDelegate : public QStyledItemDelegate {
public:
    GroupItemDelegate(std::function<QList<SubscriptionFactPart>(int row)> factsOf, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_factsOf(std::move(factsOf))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows with facts are at least 46 px tall to fit two lines. Rows without facts keep the
        // style's height, which the popup style sheet sets to at least 30.
        if (!m_factsOf(index.row()).isEmpty())
            size.setHeight(std::max(size.height(), kTwoLineHeight));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QList<SubscriptionFactPart> facts = m_factsOf(index.row());
        // A row without facts is painted the default way, as a single line.
        if (facts.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The row's background as the style draws it, then the two lines.
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        const QString text = background.text;
        // The text is cleared so that CE_ItemViewItem draws only the background, selection and
        // hover. The label is drawn below in the two-line layout.
        background.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QRectF inner = QRectF(option.rect).adjusted(kTextInset, 5, -kTextInset, -5);
        const QRectF top(inner.left(), inner.top(), inner.width(), inner.height() * 0.55);
        const QRectF bottom(inner.left(), top.bottom(), inner.width(), inner.height() - top.height());
        painter->setFont(option.font);
        painter->setPen(QColor::fromRgba(Theme::kText));
        painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(option.font).elidedText(text, Qt::ElideRight, top.width()));
        drawFacts(*painter, bottom, facts);
        painter->restore();
    }

private:
    static constexpr int kTwoLineHeight = 46;
    // As the popup's style sheet pads an item.
    static constexpr qreal kTextInset = 10;
    // The delegate holds no data of its own; it reads each row's facts from the picker's m_groups
    // on every size and paint request.
    std::function<QList<SubscriptionFactPart>(int row)> m_factsOf;
};

QString popupStyle()
{
    // %3, the text colour, is used for both normal and selected or hovered items, so text never
    // switches to the style's highlighted colour.
    return QStringLiteral(
               "QAbstractItemView { background: %1; border: 1px solid %2; padding: 4px; outline: 0; }"
               "QAbstractItemView::item { min-height: 30px; padding: 0px 10px; border-radius: 7px;"
               " color: %3; }"
               "QAbstractItemView::item:selected, QAbstractItemView::item:hover { background: %4;"
               " color: %3; }")
        .arg(ScrollStyle::color(Theme::kInputFill), ScrollStyle::color(Theme::kInputBorder),
             ScrollStyle::color(Theme::kText), ScrollStyle::color(Theme::kDialogHover));
}

} // namespace

SubscriptionGroupPicker::SubscriptionGroupPicker(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_combo(new GroupComboBox(this))
    , m_refresh(new IconButton(
          Icons::kRefresh, QStringLiteral("Обновить"),
          [this] {
              if (m_actions.onRefresh && !value().isEmpty())
                  m_actions.onRefresh(value());
          },
          this, Theme::kGroupPicker.buttonSize))
    , m_remove(new IconButton(
          Icons::kDeleteOutline, QStringLiteral("Удалить"),
          [this] {
              if (m_actions.onRemove && !value().isEmpty())
                  m_actions.onRemove(value());
          },
          this, Theme::kGroupPicker.buttonSize))
    , m_facts(new FactsLine(this))
    , m_refreshed(new ElidedLine(Fonts::text(11.5), QColor::fromRgba(Theme::kFaintText), 0, this))
{
    setObjectName(QStringLiteral("subscription-group-picker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* caption =
        new ElidedLine(Labels::caption(10.5), QColor::fromRgba(Theme::kSecondaryText), Icons::kVpnKey, this);
    caption->setText(QStringLiteral("АКТИВНЫЙ КЛЮЧ"));
    // The caption's minimum width is its full width, so it is never cut. When the row is narrow,
    // the combo gives up the room instead.
    caption->setMinimumWidth(caption->sizeHint().width());

    m_combo->setObjectName(QStringLiteral("subscription-group-combo"));
    m_combo->setAccessibleName(QStringLiteral("АКТИВНЫЙ КЛЮЧ"));
    m_combo->setFont(Fonts::text(13, QFont::Medium));
    m_combo->setCursor(Qt::PointingHandCursor);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list of groups: plain rows on white, the current one in a light tone.
    m_combo->setItemDelegate(new GroupItemDelegate(
        [this](int row) {
            // A row outside m_groups gets no facts and is drawn as a plain single line.
            return row >= 0 && row < m_groups.size() ? m_groups[row].facts : QList<SubscriptionFactPart>();
        },
        m_combo));
    m_combo->view()->setTextElideMode(Qt::ElideRight);
    m_combo->view()->setFont(Fonts::text(13));
    m_combo->view()->setStyleSheet(popupStyle());
    // activated fires only on a user's choice, never on setCurrentIndex. Because of that,
    // setGroups does not echo a selection back to onSelected. An entry with an empty id is
    // ignored.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QString id = m_combo->itemData(index).toString();
        if (!id.isEmpty() && m_actions.onSelected)
            m_actions.onSelected(id);
    });
    // This covers the user's choices. setGroups blocks the combo's signals and calls
    // showEntryDetails itself.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { showEntryDetails(); });
    m_refresh->setObjectName(QStringLiteral("subscription-refresh"));
    m_remove->setObjectName(QStringLiteral("subscription-remove"));
    m_facts->setObjectName(QStringLiteral("subscription-facts"));
    m_refreshed->setObjectName(QStringLiteral("subscription-refreshed"));

    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::kGroupPicker.spacing);
    row->addWidget(caption);
    row->addWidget(m_combo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Theme::kGroupPicker.buttonSpacing);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_remove);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Theme::kGroupPicker.padding);
    layout->setSpacing(Theme::kGroupPicker.lineSpacing);
    layout->addLayout(row);
    layout->addWidget(m_facts);
    layout->addWidget(m_refreshed);
    // With no groups yet the index is −1, so both buttons, the facts line and the refreshed line
    // start hidden.
    showEntryDetails();
}

QString SubscriptionGroupPicker::refreshedText() const
{
    const int index = m_combo->currentIndex();
    // When the combo has no selection the index is −1, and this returns an empty text.
    return index >= 0 && index < m_groups.size() ? m_groups[index].refreshedText : QString();
}

QList<SubscriptionFactPart> SubscriptionGroupPicker::factParts() const
{
    const int index = m_combo->currentIndex();
    return index >= 0 && index < m_groups.size() ? m_groups[index].facts : QList<SubscriptionFactPart>();
}

void SubscriptionGroupPicker::showEntryDetails()
{
    const int index = m_combo->currentIndex();
    const bool known = index >= 0 && index < m_groups.size();
    // Remove is offered for every known entry; Refresh only for one marked refreshable.
    m_refresh->setVisible(known && m_groups[index].refreshable);
    m_remove->setVisible(known);
    const QString refreshed = refreshedText();
    const QList<SubscriptionFactPart> facts = factParts();
    // This cast holds because the constructor creates m_facts as a FactsLine.
    static_cast<FactsLine*>(m_facts)->setParts(facts);
    m_facts->setVisible(!facts.isEmpty());
    m_refreshed->setText(refreshed);
    m_refreshed->setVisible(!refreshed.isEmpty());
}

void SubscriptionGroupPicker::setGroups(const QList<GroupEntry>& groups, const QString& value)
{
    // The blocker keeps clear, addItem and setCurrentIndex from emitting signals. Because of that,
    // neither the selection lambda nor the details update runs in between; the details are
    // refreshed once at the end.
    const QSignalBlocker blocker(m_combo);
    // An unchanged list leaves the combo's items alone, so repeated calls with the same entries do
    // not rebuild the popup.
    if (groups != m_groups) {
        m_groups = groups;
        m_combo->clear();
        for (const GroupEntry& entry : groups)
            m_combo->addItem(entry.text, entry.id);
    }
    // When value is not among the ids, findData gives −1. The combo is then left without a
    // selection, and value() becomes empty.
    const int index = m_combo->findData(value);
    if (index != m_combo->currentIndex())
        m_combo->setCurrentIndex(index);
    showEntryDetails();
}

QString SubscriptionGroupPicker::value() const
{
    // With no current item, currentData is an invalid QVariant, which converts to an empty string.
    return m_combo->currentData().toString();
}

void SubscriptionGroupPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(Theme::kPanelBorder), 1));
    painter.setBrush(QColor::fromRgba(Theme::kPanelFill));
    // The half-pixel inset puts the 1 px border on pixel centres, so it is drawn sharp and is not
    // clipped at the widget's edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::kGroupPicker.radius,
                            Theme::kGroupPicker.radius);
}
