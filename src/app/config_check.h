#pragma once

// The configuration check: the configuration written and test-run by the core, whose
// verdict goes to the session log and, in short, to the window. It is not guarded: it
// may run beside anything else.

#include <QCoro/QCoroTask>

class SessionContext;
class SettingsKeeper;

namespace ConfigCheck {

// Both outlive the check or go together; the check ends quietly once they are gone.
QCoro::Task<> run(SessionContext& context, SettingsKeeper& settings);

} // namespace ConfigCheck
