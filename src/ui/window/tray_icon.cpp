/*
 * Draws the tray icon and its menu from plain values and routes the menu's entries to the given
 * callbacks. The constructor builds a fixed menu and keeps pointers to the power, ping and group
 * entries so apply can change them later. apply compares each call with the values it stored last:
 * it redraws the marked icon only on a status change, sets the tooltip only when it differs, and
 * rebuilds the group submenu only when the list differs. An empty callback makes its entry do
 * nothing. The menu has no parent and is owned through the unique_ptr, while the tray icon is a
 * child of this object.
 */
#include "ui/window/tray_icon.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

constexpr int kIconSize = 64;
// The mark: a filled circle with a light ring that keeps it apart from the icon.
constexpr qreal kMarkDiameter = 28;
constexpr qreal kMarkRing = 4;

} // namespace

TrayIcon::TrayIcon(QImage productIcon, Actions actions, QObject* parent)
    : QObject(parent)
    , m_productIcon(std::move(productIcon))
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>())
    , m_icon(new QSystemTrayIcon(this))
{
    // Each entry calls through a reference to the member of m_actions, which lives as long as this
    // object, and the connections use this as context, so they end with it.
    const auto call = [](const std::function<void()>& action) {
        return [&action] {
            if (action)
                action();
        };
    };
    m_menu->addAction(QStringLiteral("Показать окно"), this, call(m_actions.onShowWindow));
    m_menu->addSeparator();
    m_power = m_menu->addAction(QStringLiteral("Подключить"), this, call(m_actions.onTogglePower));
    m_ping = m_menu->addAction(QStringLiteral("Проверить задержку"), this, call(m_actions.onCheckPing));
    m_groups = m_menu->addMenu(QStringLiteral("Группа"));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Выход"), this, call(m_actions.onQuit));
    m_icon->setContextMenu(m_menu.get());
    // A click (or a double click, where the system tells only that) brings the window.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
            m_actions.onShowWindow)
            m_actions.onShowWindow();
    });
}

// Defaulted here, where QMenu is a complete type, so the unique_ptr can delete it.
TrayIcon::~TrayIcon() = default;

QRgb TrayIcon::markColor(TrayStatus status)
{
    switch (status) {
    case TrayStatus::Disconnected:
        return 0xFF9A9A94;
    case TrayStatus::Busy:
        return 0xFFE8A317;
    case TrayStatus::Connected:
        return 0xFF2FA84F;
    case TrayStatus::Failed:
        return 0xFFD93A2B;
    }
    // A value outside the enumerators gets the same colour as Disconnected.
    return 0xFF9A9A94;
}

QImage TrayIcon::markedIcon(const QImage& productIcon, TrayStatus status)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!productIcon.isNull())
        painter.drawImage(QRect(0, 0, kIconSize, kIconSize), productIcon);
    // The mark fills the lower right corner: with sizes 64 and 28 it spans 36 to 64 on both axes,
    // and the coloured circle inset by 4 on each side is 20 across, leaving a white ring 4 wide.
    const QRectF mark(kIconSize - kMarkDiameter, kIconSize - kMarkDiameter, kMarkDiameter, kMarkDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(mark);
    painter.setBrush(QColor::fromRgba(markColor(status)));
    painter.drawEllipse(mark.adjusted(kMarkRing, kMarkRing, -kMarkRing, -kMarkRing));
    return image;
}

void TrayIcon::apply(const TrayValues& values)
{
    if (m_values && *m_values == values)
        return;
    if (!m_values || m_values->status != values.status)
        m_icon->setIcon(QIcon(QPixmap::fromImage(markedIcon(m_productIcon, values.status))));
    // Shown once it has its first icon.
    if (!m_values)
        m_icon->show();
    if (!m_values || m_values->tooltip != values.tooltip)
        m_icon->setToolTip(values.tooltip);
    m_power->setText(values.powerLabel);
    m_power->setEnabled(values.powerEnabled);
    m_ping->setEnabled(values.pingEnabled);
    m_groups->setTitle(values.groupsTitle);
    // The submenu is rebuilt only when the list differs; each entry captures its own id by value,
    // so a click selects that group.
    if (!m_values || m_values->groups != values.groups) {
        m_groups->clear();
        for (const TrayGroupItem& group : values.groups) {
            QAction* item = m_groups->addAction(group.label, this, [this, id = group.id] {
                if (m_actions.onSelectGroup)
                    m_actions.onSelectGroup(id);
            });
            item->setCheckable(true);
            item->setChecked(group.active);
        }
    }
    m_groups->setEnabled(!values.groups.isEmpty());
    m_values = values;
}

void TrayIcon::showMessage(const QString& title, const QString& message)
{
    m_icon->showMessage(title, message, QIcon(QPixmap::fromImage(m_productIcon)));
}
