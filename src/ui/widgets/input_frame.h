#pragma once

// The look shared by the settings page's text inputs: a dense field filled white, with
// rounded corners and a thin light border that turns dark while the input has the focus,
// and the focus ring when the focus came from the keyboard.

#include <QColor>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

class InputFrame : public QWidget {
    Q_OBJECT
public:
    // Takes the editor as its only child; the editor loses its own frame and background.
    InputFrame(QWidget* editor, const QMargins& padding, QWidget* parent = nullptr);

    QWidget* editor() const { return m_editor; }
    bool focused() const { return m_focused; }
    bool showsFocusRing() const { return m_focused && m_keyboardFocus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_editor;
    bool m_focused = false;
    bool m_keyboardFocus = false;
};

// The decoration of the page's inputs with the given hint, for a one-line input and for a
// multi-line one. Both return the frame that holds the editor.
InputFrame* inputDecoration(QLineEdit* editor, const QString& hint);
InputFrame* inputDecoration(QPlainTextEdit* editor, const QString& hint);
