#include "app/session_texts.h"

#include "app/core_output_lines.h"
#include "model/app_settings.h"
#include "platform/errors.h"
#include "xray/config_builder.h"

namespace SessionTexts {

QString shortFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return CoreOutputLines::gist(error.message());
    } catch (...) {
    }
    return CoreOutputLines::gist(errorText(failure));
}

QStringList leftOutLines(const AppSettings& settings)
{
    QStringList lines;
    for (const LeftOutNode& node : ConfigBuilder::leftOutNodes(settings))
        lines.append(QStringLiteral("Узел ") + node.name + QStringLiteral(" пропущен: ") + node.reason);
    return lines;
}

} // namespace SessionTexts
