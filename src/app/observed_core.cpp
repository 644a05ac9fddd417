#include "app/observed_core.h"

#include "app/session_texts.h"
#include "xray/config_builder.h"

#include <QRegularExpression>
#include <QUrl>

std::optional<QString> ObservedCore::note(const QString& line)
{
    // The core's own check of a node failed: said once when the node starts failing, and
    // again only after it has been quiet for a while, rather than at every probe.
    static const QRegularExpression observatoryFailure(
        QStringLiteral("error ping \\S+ with (node-\\d+):?\\s*(.*)$"));
    if (const QRegularExpressionMatch failure = observatoryFailure.match(line); failure.hasMatch()) {
        const std::optional<qsizetype> index = ConfigBuilder::nodeIndex(failure.capturedView(1));
        if (index) {
            const bool known = lastFailure.contains(*index);
            QElapsedTimer& last = lastFailure[*index];
            const bool sayIt = !known || last.elapsed() > kObservatoryQuiet.count();
            last.start();
            if (!sayIt)
                return std::nullopt;
            const QString name = *index < nodes.size() ? nodes[*index].name : failure.captured(1);
            return SessionTexts::nodeFailedCoreCheck(name, CoreOutputLines::gist(failure.captured(2), 120));
        }
    }
    // The access log names the node of each request; the check address's tells which node
    // carried the tunnel check.
    static const QRegularExpression accepted(
        QStringLiteral("accepted tcp:([^\\s:]+):443 \\[[^\\]]*?(?:->|>>)\\s*(node-\\d+)\\]"));
    static const QString checkHost = QUrl(ConfigBuilder::connectivityCheckUrl).host();
    if (const QRegularExpressionMatch request = accepted.match(line);
        request.hasMatch() && request.capturedView(1) == checkHost)
        checkNode = ConfigBuilder::nodeIndex(request.capturedView(2));
    return line;
}
