#pragma once

// What the session says to the user, in the user's words: every message of the session
// log and of the window's notification bar, in one place for the reader of the flow and
// for the translator.

#include <QString>
#include <QStringList>
#include <exception>

struct AppSettings;

namespace SessionTexts {

// A failure as a short message shows it: the message without the kind's prefix, and of
// the core's words only the line that matters.
QString shortFailure(const std::exception_ptr& failure);

// One log line per selected server that the written configuration leaves out.
QStringList leftOutLines(const AppSettings& settings);

} // namespace SessionTexts
