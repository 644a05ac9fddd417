#pragma once

// What the home screen shows for a given session state, as pure functions of the
// controller's values, so every text and colour can be checked without a widget.

#include <QColor>
#include <QString>
#include <optional>

namespace HomeTexts {

// The status line under the status dot; the first matching state wins. A disconnect
// (busy while connected) says so rather than showing the connect's line.
QString statusLine(bool busy, bool pinging, bool connected, qsizetype usableNodeCount);
// Dark while a session is up (also during its disconnect), grey otherwise.
QRgb statusDotColor(bool connected);
// How many nodes the balancer will use, or a hint to add one.
QString serversLine(qsizetype usableNodeCount);
// The running session time, shown only while connected.
std::optional<QString> sessionLine(bool connected, const QString& sessionClock);

// The connect control. Its content is keyed by (busy, connected); pinging only greys it.
enum class PillMark { Spinner, Power };
PillMark pillMark(bool busy);
QString pillLabel(bool busy, bool connected);
QString pillAccessibleName(bool busy, bool connected);
bool pillEnabled(bool busy, bool pinging);
QRgb pillInk(bool enabled);

// The red dot after the pill's label at pulse value v (0..1).
struct PulseLook {
    qreal opacity;
    qreal scale;
};
PulseLook pulseLook(qreal v);

// The ping action.
QString pingLabel(bool animating);
QRgb pingLabelColor(bool enabled);
// The last round-trip time under the capsule, only while idle and when there is one.
std::optional<QString> pingResultLine(bool animating, std::optional<qint64> lastRttMs);

} // namespace HomeTexts
