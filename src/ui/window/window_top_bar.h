#pragma once

// The title bar: on the left a glass capsule with the wordmark and the navigation button,
// on the right a glass capsule with the minimise and close buttons, and between them the
// area that drags the window.

#include <QWidget>
#include <functional>

class IconButton;
class LiquidGlassSurface;

class WindowTopBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onNavigate;
        std::function<void()> onMinimize;
        std::function<void()> onClose;
    };

    WindowTopBar(Actions actions, QWidget* parent = nullptr);

    void setSettingsOpen(bool settingsOpen);
    bool settingsOpen() const { return m_settingsOpen; }
    IconButton* navigation() const { return m_navigation; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCapsules();

    bool m_settingsOpen = false;
    LiquidGlassSurface* m_left;
    LiquidGlassSurface* m_right;
    IconButton* m_navigation;
    QWidget* m_dragArea;
};
