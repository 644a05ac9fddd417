#pragma once

// The one frameless window of the client. It paints its own background; the title
// bar, the pages and the dialog are drawn inside it.

#include <QColor>
#include <QWidget>
#include <functional>

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{760, 580};
    static constexpr QSize kMinimumSize{700, 540};
    static constexpr QRgb kBackground = 0xFFF2F2EF;

    explicit MainWindow(QWidget* parent = nullptr);

    // Size, minimum size, title, background and position centred in the visible area
    // of the screen under the pointer (the primary screen when the pointer is on none).
    void applyWindowOptions();
    // Frameless, with the platform's drop shadow, not maximisable; then shown and focused.
    void present();

    // While on, a close request (the close button, Alt+F4, the task bar) does not close
    // the window but calls onCloseRequested.
    void setCloseInterception(bool enabled) { m_interceptClose = enabled; }
    bool closeInterception() const { return m_interceptClose; }
    std::function<void()> onCloseRequested;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_interceptClose = false;
};
