#pragma once

// The window layout: a page frame, the inset rounded card with its shadow, and inside the
// card the background (the home video or a plain fill), the title bar and the page area
// with its page switch. The pages are made by a factory, so the shell knows no page.
// Escape leaves the settings page; a page opened from the keyboard takes the focus.

#include "ui/theme.h"
#include "ui/window/shell_inputs.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class HomeVideoBackground;
class NotificationBar;
class PageTransition;
class QShortcut;
class ShellPage;
class WindowTopBar;

class DesktopShell : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<ShellPage*(int pageIndex, QWidget* parent)>;
    using BackgroundFactory = std::function<HomeVideoBackground*(QWidget* parent)>;

    struct Actions {
        std::function<void(int)> onPageChanged;
        std::function<void()> onMinimize;
        std::function<void()> onClose;
    };

    DesktopShell(PageFactory pages, Actions actions, QWidget* parent = nullptr,
                 std::chrono::milliseconds transition = Theme::kWindow.pageTransition,
                 BackgroundFactory background = {});
    ~DesktopShell() override;

    // Shows the values: switches the page when pageIndex changed, else hands them on.
    void apply(const ShellInputs& inputs);
    // Whether anyone can see the window (not minimised, hidden or covered): the video and
    // the home screen's animations stop while no one can, and go on from where they were.
    void setExposed(bool exposed);
    bool exposed() const { return m_exposed; }

    // The rounded card: the parent of everything drawn over the pages (dialogs, messages).
    QWidget* card() const { return m_card; }
    NotificationBar* notifications() const { return m_notifications; }
    ShellPage* page() const;
    PageTransition* transition() const { return m_transition; }
    // The card's rectangle in the shell.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the keyboard focus goes once the next page is shown.
    enum class PendingFocus { None, PageStart, Navigation };

    void navigate(int pageIndex, PendingFocus focus);
    void showPage(const ShellInputs& inputs, bool animate);
    void placePendingFocus();
    void setHomeBackground(bool home);
    void layoutCard();

    PageFactory m_pages;
    BackgroundFactory m_backgroundFactory;
    std::function<void(int)> m_onPageChanged;
    int m_pageIndex = -1;
    QRgb m_accent = 0;
    QWidget* m_card;
    QPointer<HomeVideoBackground> m_background;
    WindowTopBar* m_topBar;
    QWidget* m_pageArea;
    QPointer<ShellPage> m_page;
    PageTransition* m_transition;
    NotificationBar* m_notifications;
    QWidget* m_corners;
    QShortcut* m_leaveSettings;
    PendingFocus m_pendingFocus = PendingFocus::None;
    bool m_exposed = true;
};
