/*
 * Runs the configuration check as one coroutine: the settings are saved, validated and written out
 * as a configuration file, the data lists are checked, and then the core test-runs that file. Each
 * stage that finds a problem reports it and ends the check; only a failed save lets it go on,
 * because the write that follows reports its own failure. After every co_await, a QPointer to the
 * SettingsKeeper is tested, and the check returns without a word once the keeper is gone. The
 * core's printed output goes to the session log, and a short verdict chosen by the exit code goes
 * to the window.
 */
#include "app/config_check.h"

#include "app/core_output_lines.h"
#include "app/session_context.h"
#include "app/session_texts.h"
#include "app/settings_keeper.h"
#include "platform/errors.h"
#include "xray/xray_runtime.h"

#include <QPointer>

using SessionTexts::leftOutLines;
using SessionTexts::shortFailure;

QCoro::Task<> ConfigCheck::run(SessionContext& context, SettingsKeeper& settings)
{
    // The keeper may be destroyed during any co_await below. Per the header, the context goes with
    // it, so once this pointer is null neither of them is touched again.
    QPointer<SettingsKeeper> self(&settings);
    try {
        co_await settings.save();
    } catch (const SettingsNotSaved&) {
        // Already said; the check needs the configuration, which is written below.
    } catch (...) {
        // The configuration could not be written: its own write below says why.
    }
    if (!self)
        co_return;
    // A validation problem goes to both the log and the window, and the check ends before any
    // configuration file is written.
    if (const std::optional<QString> problem = settings.validate()) {
        context.addLog(*problem);
        emit context.notificationRequested(*problem);
        co_return;
    }
    QString configFile;
    try {
        // Only the window hears of a failed write, in the short form; no log line is added.
        configFile = co_await settings.writeConfiguration();
    } catch (...) {
        // This runs inside the catch after the co_await, so the keeper and the context may already
        // be gone; the pointer is tested before emitting.
        if (self)
            emit context.notificationRequested(
                SessionTexts::configCheckFailed(shortFailure(std::current_exception())));
        co_return;
    }
    if (!self)
        co_return;
    // The log gets the full errorText of a StateError built from the message, while the window
    // gets the bare message inside the failure text.
    if (const std::optional<QString> missing = settings.dataListProblem()) {
        context.addLog(
            SessionTexts::configCheckFailed(errorText(std::make_exception_ptr(StateError(*missing)))));
        emit context.notificationRequested(SessionTexts::configCheckFailed(*missing));
        co_return;
    }
    // Lines about settings that were left out are logged before the core runs, so they come ahead
    // of its verdict.
    for (const QString& line : leftOutLines(settings.settings()))
        context.addLog(line);
    std::exception_ptr failure;
    XrayCheckResult check;
    try {
        // The exception is only captured here, so that the self test runs before anything is
        // reported.
        check = co_await XrayRuntime::checkDesktop(settings.settings(), configFile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        context.addLog(SessionTexts::configCheckFailed(errorText(failure)));
        emit context.notificationRequested(SessionTexts::configCheckFailed(shortFailure(failure)));
        co_return;
    }
    // The core's own words are the verdict in the log; the window says it in short.
    const QString verdict = (check.standardOutput + check.standardError).trimmed();
    // When the core printed nothing, the log gets the accepted text whatever the exit code; the
    // window text below still follows the code.
    context.addLog(verdict.isEmpty() ? SessionTexts::configAccepted() : verdict);
    // A zero exit means accepted. A non-zero exit with no output reports the code, for example
    // "refused with code 23". Otherwise the window gets the gist of the core's own words.
    if (check.exitCode == 0)
        emit context.notificationRequested(SessionTexts::configAccepted());
    else if (verdict.isEmpty())
        emit context.notificationRequested(SessionTexts::configRefusedWithCode(check.exitCode));
    else
        emit context.notificationRequested(SessionTexts::configRefused(CoreOutputLines::gist(verdict)));
}
