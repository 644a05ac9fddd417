/*
 * Lays out the title bar as two glass capsules with a drag strip between them. The left capsule
 * holds the wordmark, a divider and the navigation button, whose glyph and tooltip follow
 * setSettingsOpen. The right capsule holds minimise and close, with a stretch between them. Every
 * resize places the capsules again from the theme's design positions, and the drag strip fills the
 * gap between their inner edges. In that strip, a left press that moves far enough starts the
 * system's move of the window.
 */
#include "ui/window/window_top_bar.h"

#include "ui/glass/liquid_glass_surface.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/window/icon_button.h"
#include "ui/window/window_button.h"
#include "ui/window/zykvorn_wordmark.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

QString navigationTooltip(bool settingsOpen)
{
    return settingsOpen ? QStringLiteral("Назад") : QStringLiteral("Настройки");
}

char16_t navigationGlyph(bool settingsOpen)
{
    return settingsOpen ? Icons::kArrowBack : Icons::kTune;
}

// Takes presses where nothing is drawn; a press that starts to move hands the window to
// the system's move, which does nothing while the window is full-screen.
class DragArea : public QWidget {
public:
    explicit DragArea(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("window-drag-area"));
    }

protected:
    // Every press is accepted so it goes no further, but only a left press is remembered as the
    // start of a drag.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->globalPosition().toPoint();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
            return;
        // Moves shorter than the platform's drag distance, measured as Manhattan length, count as
        // a click. With a distance of 10, a move of (4, 5) gives 9 and starts nothing.
        if ((event->globalPosition().toPoint() - *m_pressedAt).manhattanLength() <
            QApplication::startDragDistance())
            return;
        m_pressedAt.reset();
        QWindow* handle = window()->windowHandle();
        if (handle && !(handle->windowStates() & Qt::WindowFullScreen))
            handle->startSystemMove();
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressedAt.reset(); }

private:
    std::optional<QPoint> m_pressedAt;
};

// The thin vertical line between the wordmark and the navigation button.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(Theme::kTitleBar.divider);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A one-pixel line centred horizontally: at a width of 9 it covers x from 4.0 to 5.0.
        painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), QColor::fromRgba(Theme::kDivider));
    }
};

} // namespace

WindowTopBar::WindowTopBar(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_left(new LiquidGlassSurface(Theme::kTitleBar.leftCapsuleOrigin, Theme::kTitleBar.leftPadding,
                                    Theme::kTitleBar.capsuleHeight / 2.0, this))
    , m_right(new LiquidGlassSurface(Theme::kTitleBar.rightCapsuleOrigin, Theme::kTitleBar.rightPadding,
                                     Theme::kTitleBar.capsuleHeight / 2.0, this))
    , m_navigation(
          new IconButton(navigationGlyph(false), navigationTooltip(false), std::move(actions.onNavigate)))
    , m_dragArea(new DragArea(this))
{
    setObjectName(QStringLiteral("window-top-bar"));
    setFixedHeight(Theme::kWindow.topBarHeight);
    m_left->setObjectName(QStringLiteral("title-capsule-left"));
    m_right->setObjectName(QStringLiteral("title-capsule-right"));
    m_navigation->setObjectName(QStringLiteral("navigation-button"));

    // The wordmark and the navigation button are made without a parent; adding them to the
    // capsule's layout reparents them into the capsule.
    m_left->contentLayout()->addWidget(new ZykvornWordmark);
    m_left->contentLayout()->addWidget(new Divider(m_left));
    m_left->contentLayout()->addWidget(m_navigation);

    auto* minimize =
        new WindowButton(Icons::kRemove, false, QStringLiteral("Свернуть"), std::move(actions.onMinimize));
    minimize->setObjectName(QStringLiteral("window-minimize"));
    auto* close =
        new WindowButton(Icons::kClose, true, QStringLiteral("Закрыть"), std::move(actions.onClose));
    close->setObjectName(QStringLiteral("window-close"));
    m_right->contentLayout()->addWidget(minimize);
    // The stretch keeps minimise at the capsule's left end and close at its right end within the
    // fixed design width.
    m_right->contentLayout()->addStretch();
    m_right->contentLayout()->addWidget(close);
    placeCapsules();
}

void WindowTopBar::setSettingsOpen(bool settingsOpen)
{
    // An unchanged state returns early, so the button is not given the same glyph again.
    if (m_settingsOpen == settingsOpen)
        return;
    m_settingsOpen = settingsOpen;
    m_navigation->setGlyph(navigationGlyph(settingsOpen), navigationTooltip(settingsOpen));
}

void WindowTopBar::resizeEvent(QResizeEvent*)
{
    placeCapsules();
}

void WindowTopBar::placeCapsules()
{
    // The bar lies in the card, which is inset from the window's edges; the capsules keep
    // their design positions relative to the window: the left one from the left edge, the
    // right one from the right edge.
    const QPoint inset(Theme::kWindow.cardInset, Theme::kWindow.cardInset);
    const Theme::TitleBarMetrics& bar = Theme::kTitleBar;
    const QPoint left = bar.leftCapsuleOrigin - inset;
    // The gap from the design window's right edge to the right capsule, less the inset. With a
    // design width of 1200, an origin x of 1000 and an inset of 12, this gives 188, so in a bar
    // 1000 wide the capsule starts at x 812.
    const int rightMargin =
        Theme::kWindow.design.width() - bar.rightCapsuleOrigin.x() - Theme::kWindow.cardInset;
    const QPoint right(width() - rightMargin, bar.rightCapsuleOrigin.y() - Theme::kWindow.cardInset);
    m_left->setGeometry(QRect(left, QSize(m_left->sizeHint().width(), bar.capsuleHeight)));
    m_right->setGeometry(QRect(right, QSize(bar.rightCapsuleWidth, bar.capsuleHeight)));
    // QRect::right() is left + width - 1, hence the +1 and -1 that make the strip touch both
    // capsules without overlapping them. It spans the full bar height.
    m_dragArea->setGeometry(QRect(QPoint(m_left->geometry().right() + 1, 0),
                                  QPoint(m_right->geometry().left() - 1, height() - 1)));
}
