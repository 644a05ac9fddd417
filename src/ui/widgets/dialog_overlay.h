#pragma once

// A layer over the whole of its parent that holds one dialog panel. It keeps the parent's
// size, takes Escape before the page's own shortcuts and takes clicks outside the panel,
// and hands both to dismiss(). It deletes itself once closed.

#include <QWidget>

class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DialogOverlay(QWidget* parent);

    // The rounded panel; the subclass fills it and places it in resizeEvent().
    QWidget* panel() const { return m_panel; }

protected:
    // Escape, or a click beside the panel.
    virtual void dismiss() = 0;
    // Covers the parent, comes to the front and shows: the last step of a constructor.
    void open();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel;
};
