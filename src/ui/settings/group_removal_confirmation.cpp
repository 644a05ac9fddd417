/*
 * Asks the removal question inside a DialogOverlay's panel: two wrapping labels and two
 * SmallAction buttons, opened at once with the focus on the cancel action. Every way out goes
 * through answer(): the two buttons, and dismiss() called from the overlay. placePanel() sizes the
 * panel from its layout's height at the chosen width. paintEvent() dims the overlay outside the
 * panel's rounded outline.
 */
#include "ui/settings/group_removal_confirmation.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/settings/small_action.h"
#include "ui/theme.h"
#include "ui/widgets/dialog_overlay.h"
#include "ui/widgets/labels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, const QFont& font, QRgb color, QWidget* parent)
{
    QLabel* line = Labels::make(text, font, color, parent);
    // Wrapping makes the panel's height depend on its width; placePanel() reads that height
    // through heightForWidth.
    line->setWordWrap(true);
    return line;
}

} // namespace

GroupRemovalConfirmation::GroupRemovalConfirmation(const QString& groupLabel,
                                                   std::function<void()> onConfirmed, QWidget* parent)
    : DialogOverlay(parent)
    , m_onConfirmed(std::move(onConfirmed))
    , m_returnFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("group-removal-confirmation"));
    panel()->setObjectName(QStringLiteral("group-removal-panel"));

    auto* question = label(QStringLiteral("Удалить подписку «") + groupLabel + QStringLiteral("»?"),
                           Fonts::text(15, QFont::DemiBold), Theme::kText, panel());
    question->setObjectName(QStringLiteral("group-removal-question"));
    auto* detail =
        label(QStringLiteral("Её узлы будут удалены из списка. Подписку можно импортировать снова."),
              Fonts::text(12.5), Theme::kSecondaryText, panel());

    m_remove = new SmallAction(
        QStringLiteral("УДАЛИТЬ"), Icons::kDeleteOutline, QColor::fromRgba(Theme::kRemoveAction),
        [this] { answer(true); }, panel());
    m_remove->setObjectName(QStringLiteral("group-removal-confirm"));
    m_cancel = new SmallAction(
        QStringLiteral("ОТМЕНА"), Icons::kClose, QColor::fromRgba(Theme::kPrimary), [this] { answer(false); },
        panel());
    m_cancel->setObjectName(QStringLiteral("group-removal-cancel"));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(Theme::kGroupRemoval.spacing);
    // The stretch pushes both actions to the right edge, with cancel placed before remove.
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    actions->addWidget(m_remove);

    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(Theme::kGroupRemoval.padding);
    layout->setSpacing(Theme::kGroupRemoval.spacing);
    layout->addWidget(question);
    layout->addWidget(detail);
    layout->addSpacing(Theme::kGroupRemoval.spacing);
    layout->addLayout(actions);

    open();
    // The safe answer is the one a stray Enter gives.
    m_cancel->setFocus(Qt::TabFocusReason);
}

void GroupRemovalConfirmation::answer(bool remove)
{
    // One read of the guarded pointer: each read may find the widget gone.
    QWidget* returnFocus = m_returnFocus.data();
    // The focus goes back before the overlay closes, and only to a widget that is still visible.
    // onConfirmed runs last, and only when remove is true.
    if (returnFocus && returnFocus->isVisible())
        returnFocus->setFocus(Qt::OtherFocusReason);
    close();
    if (remove && m_onConfirmed)
        m_onConfirmed();
}

void GroupRemovalConfirmation::resizeEvent(QResizeEvent*)
{
    placePanel();
}

void GroupRemovalConfirmation::placePanel()
{
    // On a narrow overlay, the panel shrinks to keep a margin on each side. The panel is centred
    // both horizontally and vertically.
    const int width = std::min(Theme::kGroupRemoval.width, this->width() - 2 * Theme::kDialog.margin);
    const int height = panel()->layout()->heightForWidth(width);
    // The panel is never made shorter than its layout's minimum height, whatever heightForWidth
    // returns.
    panel()->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width,
                         std::max(height, panel()->layout()->minimumSize().height()));
}

void GroupRemovalConfirmation::paintEvent(QPaintEvent*)
{
    // Everything around the panel is dimmed, up to its rounded outline.
    QPainterPath around;
    around.addRect(QRectF(rect()));
    QPainterPath outline;
    outline.addRoundedRect(QRectF(panel()->geometry()), Theme::kDialog.radius, Theme::kDialog.radius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(around.subtracted(outline), QColor::fromRgba(Theme::kDialogDim));
}

void GroupRemovalConfirmation::dismiss()
{
    answer(false);
}

bool GroupRemovalConfirmation::focusNextPrevChild(bool)
{
    // Two actions: Tab goes from one to the other and never leaves the panel.
    (m_cancel->hasFocus() ? static_cast<QWidget*>(m_remove) : m_cancel)->setFocus(Qt::TabFocusReason);
    // Returning true stops Qt from moving the focus any further itself.
    return true;
}
