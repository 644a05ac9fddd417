#include "ui/window/window_exposure.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#ifdef ZYKVORN_HAS_XCB
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

#ifdef Q_OS_WIN
#include <QHash>
#include <windows.h>
#endif

// Hears the X server say that the window became fully obscured, or visible again. Qt asks
// for no such events on its windows, so the window's event mask is widened once per native
// window; elsewhere the filter hears nothing.
class WindowExposure::ObscuredFilter : public QAbstractNativeEventFilter {
public:
    explicit ObscuredFilter(WindowExposure* owner)
        : m_owner(owner)
    {
    }

    void watch(WId window)
    {
#ifdef ZYKVORN_HAS_XCB
        // Only the xcb platform hands out its own connection (the offscreen one may answer too).
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !window || window == m_window)
            return;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        xcb_connection_t* connection = x11->connection();
        const auto id = static_cast<xcb_window_t>(window);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
        if (!attributes)
            return;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        m_window = window;
#else
        Q_UNUSED(window);
#endif
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        Q_UNUSED(result);
#ifdef ZYKVORN_HAS_XCB
        if (type != "xcb_generic_event_t" || !m_window)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        if (visibility->window == static_cast<xcb_window_t>(m_window))
            m_owner->setObscured(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
#else
        Q_UNUSED(type);
        Q_UNUSED(message);
#endif
        return false;
    }

private:
    WindowExposure* m_owner;
    WId m_window = 0;
};

#ifdef Q_OS_WIN
// Hears Windows cloak the window, as it does to every window of a virtual desktop the user
// has switched away from; Qt reports no change of exposure for that. The events come
// through the thread's message loop, for this process's windows only.
class WindowExposure::CloakWatch {
public:
    explicit CloakWatch(WindowExposure* owner)
        : m_owner(owner)
        , m_hook(::SetWinEventHook(EVENT_OBJECT_CLOAKED, EVENT_OBJECT_UNCLOAKED, nullptr, &CloakWatch::heard,
                                   ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT))
    {
    }
    ~CloakWatch()
    {
        watch(0);
        if (m_hook)
            ::UnhookWinEvent(m_hook);
    }
    CloakWatch(const CloakWatch&) = delete;
    CloakWatch& operator=(const CloakWatch&) = delete;

    void watch(WId window)
    {
        if (m_window)
            watchers().remove(m_window);
        m_window = reinterpret_cast<HWND>(window);
        if (m_window)
            watchers().insert(m_window, m_owner);
    }

private:
    static QHash<HWND, WindowExposure*>& watchers()
    {
        static QHash<HWND, WindowExposure*> byWindow;
        return byWindow;
    }

    static void CALLBACK heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
    {
        if (object != OBJID_WINDOW || child != CHILDID_SELF)
            return;
        if (WindowExposure* owner = watchers().value(window))
            owner->setObscured(event == EVENT_OBJECT_CLOAKED);
    }

    WindowExposure* m_owner;
    HWINEVENTHOOK m_hook;
    HWND m_window = nullptr;
};
#else
class WindowExposure::CloakWatch {
public:
    explicit CloakWatch(WindowExposure*) {}
    void watch(WId) {}
};
#endif

WindowExposure::WindowExposure(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_obscuredFilter(std::make_unique<ObscuredFilter>(this))
    , m_cloakWatch(std::make_unique<CloakWatch>(this))
{
    window->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(m_obscuredFilter.get());
    watchWindow();
}

WindowExposure::~WindowExposure()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(m_obscuredFilter.get());
}

void WindowExposure::watchWindow()
{
    QWindow* handle = m_window->windowHandle();
    if (handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }
    if (m_handle && m_handle->handle()) {
        m_obscuredFilter->watch(m_window->winId());
        m_cloakWatch->watch(m_window->winId());
    }
    update();
}

bool WindowExposure::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        // The native window may be made anew (a change of window flags does that).
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show ||
            event->type() == QEvent::Hide)
            watchWindow();
        // Not every system takes the exposure of a minimised window away.
        else if (event->type() == QEvent::WindowStateChange)
            update();
    } else if (watched == m_handle && event->type() == QEvent::Expose) {
        // A window that appears again is no longer covered by what covered it before.
        if (m_handle->isExposed() && !m_exposed)
            m_obscured = false;
        update();
    }
    return QObject::eventFilter(watched, event);
}

void WindowExposure::setObscured(bool obscured)
{
    m_obscured = obscured;
    update();
}

void WindowExposure::update()
{
    const bool exposed = m_handle && m_handle->isExposed() && !m_obscured &&
                         !(m_window->windowState() & Qt::WindowMinimized);
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    emit exposedChanged(exposed);
}
