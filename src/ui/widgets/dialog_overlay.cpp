#include "ui/widgets/dialog_overlay.h"

#include "ui/widgets/dialog_panel.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

DialogOverlay::DialogOverlay(QWidget* parent)
    : QWidget(parent)
    , m_panel(new DialogPanel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        parent->installEventFilter(this);
}

void DialogOverlay::open()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    show();
}

bool DialogOverlay::event(QEvent* event)
{
    // Escape is the overlay's own while it is open: it dismisses the dialog, not the page
    // under it.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DialogOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (m_panel->geometry().contains(at))
        return;
    // The window's close button is the one control a click beside the dialog still
    // reaches: closing the window by mouse takes one click, as Alt+F4 does.
    QAbstractButton* const found = window()->findChild<QAbstractButton*>(QStringLiteral("window-close"));
    const bool onClose =
        found && found->isVisible() && found->rect().contains(found->mapFromGlobal(mapToGlobal(at)));
    // Dismissing may take the window's widgets with it.
    const QPointer<QAbstractButton> closeButton(found);
    dismiss();
    if (QAbstractButton* button = closeButton.data(); onClose && button)
        button->click();
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
