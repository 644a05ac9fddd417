#include "ui/window/desktop_shell.h"

#include "ui/app_theme.h"
#include "ui/background/home_video_background.h"
#include "ui/glass/soft_shadow.h"
#include "ui/layer_pieces.h"
#include "ui/theme.h"
#include "ui/window/icon_button.h"
#include "ui/window/notification_bar.h"
#include "ui/window/page_transition.h"
#include "ui/window/shell_page.h"
#include "ui/window/window_top_bar.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace {

QPainterPath cardOutline(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, Theme::kWindow.cardRadius, Theme::kWindow.cardRadius);
    return path;
}

// The card's own surface: the plain page colour, seen wherever no background layer lies
// (the settings page).
class Card : public QWidget {
public:
    Card(QWidget* parent, std::function<void()> onResize)
        : QWidget(parent)
        , m_onResize(std::move(onResize))
    {
        setObjectName(QStringLiteral("card"));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor::fromRgba(Theme::kPageBackground));
    }
    void resizeEvent(QResizeEvent*) override { m_onResize(); }

private:
    std::function<void()> m_onResize;
};

// Rounds the card: paints the page frame over the four corners outside the rounded
// outline, anti-aliased, and the thin border along it. It lies over the card as the card's
// sibling, so whatever the card holds (a dialog's dimming too, however it raises itself)
// is clipped to the outline without clipping any child.
//
// It lies over the home video too, so it is painted with every video frame: the frame
// and the border are drawn once per size, and only their pieces that hold anything are
// copied into each frame (stroking the whole outline for every frame cost more than the
// video itself).
class CardCorners : public QWidget {
public:
    explicit CardCorners(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("card-corners"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The page frame outside the outline, then the border over it, each a layer.
        const qreal ratio = devicePixelRatioF();
        QPainter painter(this);
        m_frame.draw(painter, event->rect(), size(), ratio, true, [this](QPainter& layer) {
            layer.fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
            layer.setCompositionMode(QPainter::CompositionMode_Clear);
            layer.fillPath(cardOutline(QRectF(rect())), Qt::black);
        });
        m_border.draw(painter, event->rect(), size(), ratio, true, [this](QPainter& layer) {
            layer.setPen(QPen(QColor::fromRgba(Theme::kCardBorder), 1));
            layer.setBrush(Qt::NoBrush);
            layer.drawPath(cardOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
        });
    }

private:
    CachedLayer<bool> m_frame;
    CachedLayer<bool> m_border;
};

} // namespace

DesktopShell::DesktopShell(PageFactory pages, Actions actions, QWidget* parent,
                           std::chrono::milliseconds transition, BackgroundFactory background)
    : QWidget(parent)
    , m_pages(std::move(pages))
    , m_backgroundFactory(std::move(background))
    , m_onPageChanged(std::move(actions.onPageChanged))
    , m_card(new Card(this, [this] { layoutCard(); }))
    , m_topBar(nullptr)
    , m_pageArea(new QWidget(m_card))
    , m_transition(nullptr)
    , m_notifications(nullptr)
    , m_corners(new CardCorners(this))
    , m_leaveSettings(new QShortcut(QKeySequence(Qt::Key_Escape), this))
{
    setObjectName(QStringLiteral("desktop-shell"));
    if (!m_backgroundFactory)
        m_backgroundFactory = [](QWidget* owner) { return new HomeVideoBackground(owner); };
    m_pageArea->setObjectName(QStringLiteral("page-area"));
    m_topBar = new WindowTopBar({.onNavigate =
                                     [this] {
                                         // The button takes no focus from a click: when it has
                                         // it, the keyboard is in use, and the page opened
                                         // takes the focus.
                                         const bool keyboard = m_topBar->navigation()->hasFocus();
                                         navigate(m_pageIndex == 0 ? 1 : 0,
                                                  keyboard ? PendingFocus::PageStart : PendingFocus::None);
                                     },
                                 .onMinimize = std::move(actions.onMinimize),
                                 .onClose = std::move(actions.onClose)},
                                m_card);
    m_transition = new PageTransition(m_pageArea, transition);
    connect(m_transition, &PageTransition::finished, this, [this] {
        if (m_page)
            m_page->show();
        placePendingFocus();
    });
    m_notifications = new NotificationBar(m_card);
    m_notifications->setBottomClearance([this] {
        const ShellPage* page = m_page.data();
        return page ? page->bottomClearance() : 0;
    });
    connect(m_notifications, &NotificationBar::coveredChanged, this, [this](int pixels) {
        if (ShellPage* page = m_page.data())
            page->setBottomCovered(pixels);
    });
    m_corners->raise();

    // Escape leaves the settings page, as it closes the dialog; the dialog and the group
    // picker's open list take it first.
    m_leaveSettings->setContext(Qt::WindowShortcut);
    m_leaveSettings->setEnabled(false);
    connect(m_leaveSettings, &QShortcut::activated, this, [this] { navigate(0, PendingFocus::Navigation); });
}

void DesktopShell::navigate(int pageIndex, PendingFocus focus)
{
    m_pendingFocus = focus;
    if (m_onPageChanged)
        m_onPageChanged(pageIndex);
}

void DesktopShell::placePendingFocus()
{
    const PendingFocus focus = std::exchange(m_pendingFocus, PendingFocus::None);
    if (focus == PendingFocus::Navigation) {
        m_topBar->navigation()->setFocus(Qt::ShortcutFocusReason);
    } else if (focus == PendingFocus::PageStart) {
        // One read of the guarded pointer: each read may find the page gone.
        if (ShellPage* page = m_page.data()) {
            if (QWidget* start = page->firstInput())
                start->setFocus(Qt::TabFocusReason);
        }
    }
}

void DesktopShell::setExposed(bool exposed)
{
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    if (HomeVideoBackground* background = m_background.data())
        background->setPaused(!exposed);
    if (ShellPage* page = m_page.data())
        page->setExposed(exposed);
}

DesktopShell::~DesktopShell() = default;

ShellPage* DesktopShell::page() const
{
    return m_page;
}

QRect DesktopShell::cardRect() const
{
    return rect().adjusted(Theme::kWindow.cardInset, Theme::kWindow.cardInset, -Theme::kWindow.cardInset,
                           -Theme::kWindow.cardInset);
}

void DesktopShell::apply(const ShellInputs& inputs)
{
    m_topBar->setSettingsOpen(inputs.pageIndex != 0);
    if (inputs.accent != m_accent) {
        m_accent = inputs.accent;
        m_card->setPalette(AppTheme::withAccent(m_card->palette(), m_accent));
    }
    ShellPage* page = m_page;
    if (page && inputs.pageIndex == m_pageIndex) {
        page->apply(inputs);
        return;
    }
    showPage(inputs, page != nullptr);
}

void DesktopShell::showPage(const ShellInputs& inputs, bool animate)
{
    QPixmap outgoing;
    if (m_page) {
        m_transition->finish();
        if (animate)
            outgoing = m_page->grab();
        // The page's own state goes with it: a page is made anew each time it is shown.
        delete m_page;
    }
    m_pageIndex = inputs.pageIndex;
    m_leaveSettings->setEnabled(m_pageIndex != 0);
    // The background is not part of the page switch: it changes at once.
    setHomeBackground(m_pageIndex == 0);

    ShellPage* page = m_pages(m_pageIndex, m_pageArea);
    m_page = page;
    page->setGeometry(m_pageArea->rect());
    page->setBackground(m_pageIndex == 0 ? m_background.data() : nullptr);
    page->setExposed(m_exposed);
    page->apply(inputs);
    m_notifications->place();
    page->setBottomCovered(m_notifications->covered());
    if (!animate) {
        page->show();
        placePendingFocus();
        return;
    }
    page->hide();
    if (page->layout())
        page->layout()->activate();
    m_transition->setGeometry(m_pageArea->rect());
    m_transition->run(outgoing, page->grab());
}

void DesktopShell::setHomeBackground(bool home)
{
    // Made on the first visit to the home screen and kept, hidden, while another page is
    // shown: its video player stays open for the return.
    if (!m_background) {
        if (!home)
            return;
        m_background = m_backgroundFactory(m_card);
        m_background->setPaused(!m_exposed);
        m_background->setGeometry(m_card->rect());
        m_background->lower();
        m_background->show();
    }
    m_background->setOnPage(home);
}

void DesktopShell::layoutCard()
{
    const QRect inside = m_card->rect();
    if (m_background)
        m_background->setGeometry(inside);
    m_topBar->setGeometry(0, 0, inside.width(), Theme::kWindow.topBarHeight);
    m_pageArea->setGeometry(0, Theme::kWindow.topBarHeight, inside.width(),
                            inside.height() - Theme::kWindow.topBarHeight);
    if (m_page)
        m_page->setGeometry(m_pageArea->rect());
    m_transition->setGeometry(m_pageArea->rect());
    m_notifications->place();
}

void DesktopShell::resizeEvent(QResizeEvent*)
{
    m_card->setGeometry(cardRect());
    m_corners->setGeometry(cardRect());
}

void DesktopShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(Theme::kPageBackground));
    // A narrow soft shadow, a little lower than the card and a little wider, so that it
    // shows a few pixels on every side.
    const Theme::WindowMetrics& window = Theme::kWindow;
    const QRectF body = QRectF(cardRect())
                            .translated(0, window.cardShadowOffset)
                            .adjusted(-window.cardShadowSpread, -window.cardShadowSpread,
                                      window.cardShadowSpread, window.cardShadowSpread);
    painter.drawImage(QPointF(0, 0), SoftShadow::image(size(),
                                                       {body, window.cardRadius + window.cardShadowSpread,
                                                        Theme::kCardShadow, window.cardShadowBlur},
                                                       devicePixelRatioF()));
}
