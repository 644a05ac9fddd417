#include "platform/errors.h"
#include "platform/process_runner.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runTask;

TEST(ProcessRunner, CollectsBothOutputsAndExitCode)
{
    const ProcessResult result =
        runTask(ProcessRunner::run(QStringLiteral("sh"), {"-c", "printf out; printf err >&2; exit 3"}));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.standardOutput, QByteArray("out"));
    EXPECT_EQ(result.standardError, QByteArray("err"));
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchanged)
{
    const ProcessResult result =
        runTask(ProcessRunner::run(QStringLiteral("printf"), {"[%s]", "", "a b", "$HOME;|"}));
    EXPECT_EQ(result.standardOutput, QByteArray("[][a b][$HOME;|]"));
}

TEST(ProcessRunner, WorkingDirectoryIsApplied)
{
    const ProcessResult result =
        runTask(ProcessRunner::run(QStringLiteral("pwd"), {}, QStringLiteral("/tmp")));
    EXPECT_EQ(result.standardOutput.trimmed(), QByteArray("/tmp"));
}

TEST(ProcessRunner, MissingProgramIsAPlatformError)
{
    EXPECT_THROW(runTask(ProcessRunner::run(QStringLiteral("/nonexistent/zykvorn-program"), {})),
                 PlatformError);
}

TEST(ProcessRunner, TimeoutKillsTheProgram)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(runTask(ProcessRunner::run(QStringLiteral("sleep"), {"30"}, {}, 300ms)), PlatformError);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(ProcessRunner, WaitForExitIsBounded)
{
    QProcess process;
    process.setProgram(QStringLiteral("sleep"));
    process.setArguments({"30"});
    runTask(ProcessRunner::start(process));
    EXPECT_FALSE(runTask(ProcessRunner::waitForExit(process, 100ms)));
    runTask(ProcessRunner::killAndWait(process, 2000ms));
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_TRUE(runTask(ProcessRunner::waitForExit(process, 100ms)));
}

} // namespace
