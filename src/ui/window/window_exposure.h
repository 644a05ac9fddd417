#pragma once

// Whether anyone can see a top-level window: shown, not minimised, and not fully covered by
// other windows. Qt's expose events say the first two; on X11 the window also asks the X
// server to tell it when it is fully obscured, which Qt does not report. On Windows a
// window on another virtual desktop is cloaked, which counts as obscured; the desktop
// reports no covering, so there a covered window counts as seen.

#include <QObject>
#include <memory>

class QWidget;
class QWindow;

class WindowExposure : public QObject {
    Q_OBJECT
public:
    explicit WindowExposure(QWidget* window);
    ~WindowExposure() override;

    bool exposed() const { return m_exposed; }

signals:
    void exposedChanged(bool exposed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ObscuredFilter;
    class CloakWatch;

    void watchWindow();
    void setObscured(bool obscured);
    void update();

    QWidget* m_window;
    QWindow* m_handle = nullptr;
    bool m_obscured = false;
    bool m_exposed = false;
    std::unique_ptr<ObscuredFilter> m_obscuredFilter;
    std::unique_ptr<CloakWatch> m_cloakWatch;
};
