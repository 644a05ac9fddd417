// A stand-in for powershell.exe: records the call and exits with the code the test
// chose. ZYKVORN_FAKE_POWERSHELL_EXIT holds codes separated by commas, one per call in
// turn, the last one repeating; unset means 0.

#include "standin_call_log.h"

int main(int argc, char** argv)
{
    const QString program = QStringLiteral("powershell.exe");
    const int earlierCalls = StandinCallLog::count(program);
    StandinCallLog::append(program, StandinCallLog::arguments(argc, argv));

    const QStringList codes =
        qEnvironmentVariable("ZYKVORN_FAKE_POWERSHELL_EXIT").split(u',', Qt::SkipEmptyParts);
    if (codes.isEmpty())
        return 0;
    return codes.at(qMin(earlierCalls, codes.size() - 1)).trimmed().toInt();
}
