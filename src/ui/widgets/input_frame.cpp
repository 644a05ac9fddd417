/*
 * The frame paints the field's border and fill behind a transparent editor and follows the
 * editor's focus through an event filter; the two inputDecoration() overloads prepare a line edit
 * or a plain text edit and return its frame.
 */
#include "ui/widgets/input_frame.h"

#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/scroll_style.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

void makeTransparent(QWidget* editor)
{
    // Selection inverts the field: the text colour as background with the fill colour over it.
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(Theme::kText));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(Theme::kInputHint));
    palette.setColor(QPalette::Highlight, QColor::fromRgba(Theme::kText));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(Theme::kInputFill));
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
}

} // namespace

InputFrame::InputFrame(QWidget* editor, const QMargins& padding, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(editor);
    editor->installEventFilter(this);
    // Focus given to the frame, by Tab or by code, goes to the editor.
    setFocusProxy(editor);
    setCursor(Qt::IBeamCursor);
}

bool InputFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const bool focused = event->type() == QEvent::FocusIn;
        // Only gaining focus carries a reason, and a reason that says nothing keeps the earlier
        // keyboard flag.
        if (focused) {
            if (const std::optional<bool> ring =
                    FocusRing::visibleFor(static_cast<QFocusEvent*>(event)->reason()))
                m_keyboardFocus = *ring;
        }
        // Repaints only when the border colour and ring must change.
        if (focused != m_focused) {
            m_focused = focused;
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InputFrame::mousePressEvent(QMouseEvent* event)
{
    // The padding around the editor belongs to the field too.
    m_editor->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void InputFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor::fromRgba(m_focused ? Theme::kInputBorderFocused : Theme::kInputBorder), 1));
    painter.setBrush(QColor::fromRgba(Theme::kInputFill));
    painter.drawRoundedRect(field, Theme::kInput.radius, Theme::kInput.radius);
    if (m_focused && m_keyboardFocus)
        FocusRing::paint(painter, QRectF(rect()), Theme::kInput.radius + 0.5);
}

InputFrame* inputDecoration(QLineEdit* editor, const QString& hint)
{
    editor->setFrame(false);
    editor->setPlaceholderText(hint);
    editor->setTextMargins(0, 0, 0, 0);
    makeTransparent(editor);
    auto* frame = new InputFrame(editor, QMargins(12, 0, 12, 0));
    // The one-line field has a fixed height; the multi-line one takes what its layout gives it.
    frame->setFixedHeight(Theme::kInput.height);
    return frame;
}

InputFrame* inputDecoration(QPlainTextEdit* editor, const QString& hint)
{
    editor->setFrameShape(QFrame::NoFrame);
    editor->setPlaceholderText(hint);
    editor->document()->setDocumentMargin(0);
    // A plain text edit's background is its viewport's, so that must not fill either.
    editor->viewport()->setAutoFillBackground(false);
    editor->setStyleSheet(ScrollStyle::thinScrollBar());
    makeTransparent(editor);
    return new InputFrame(editor, QMargins(12, 10, 6, 10));
}
