/*
 * Exercises ProcessRunner against the helper child_program, whose first argument the tests use as
 * a mode word ("exit", "args", "cwd", "sleep", "parent") and whose output they check against that
 * mode. Each test drives a ProcessRunner task to its end with runTask, then checks the returned
 * result, the thrown PlatformError or the process state. The helper's folder comes from
 * ZYKVORN_TEST_BIN.
 */
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/process_runner.h"
#include "run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runTask;

// Its file name in full, as the system names the program of a running process.
QString childProgram()
{
    // If ZYKVORN_TEST_BIN is unset, QDir of an empty path is the current directory, so the name
    // resolves against it.
    return QDir(qEnvironmentVariable("ZYKVORN_TEST_BIN"))
        .filePath(Platform::onWindows() ? QStringLiteral("child_program.exe")
                                        : QStringLiteral("child_program"));
}

TEST(ProcessRunner, CollectsBothOutputsAndExitCode)
{
    // The child is asked for "out" on standard output, "err" on standard error and exit code 3; a
    // non-zero exit comes back in the result rather than as an exception.
    const ProcessResult result = runTask(ProcessRunner::run(childProgram(), {"exit", "out", "err", "3"}));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.standardOutput, QByteArray("out"));
    EXPECT_EQ(result.standardError, QByteArray("err"));
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchanged)
{
    // Characters a shell or Windows' command line parsing would take for their own.
    const ProcessResult result = runTask(ProcessRunner::run(
        childProgram(), {"args", "", "a b", "$HOME;|", "\"quoted\"", "back\\slash\\", "%PATH%"}));
    // Each argument after the mode word comes back in brackets, so the empty one shows as "[]",
    // which proves it was passed rather than dropped.
    EXPECT_EQ(result.standardOutput, QByteArray("[][a b][$HOME;|][\"quoted\"][back\\slash\\][%PATH%]"));
}

TEST(ProcessRunner, WorkingDirectoryIsApplied)
{
    QTemporaryDir folder;
    const ProcessResult result = runTask(ProcessRunner::run(childProgram(), {"cwd"}, folder.path()));
    // Both sides go through canonicalPath so that symbolic links or different spellings of the
    // temporary folder still compare equal; trimmed drops the child's line end.
    EXPECT_EQ(QDir(QString::fromLocal8Bit(result.standardOutput.trimmed())).canonicalPath(),
              QDir(folder.path()).canonicalPath());
}

TEST(ProcessRunner, MissingProgramIsAPlatformError)
{
    // The folder "no such dir" does not exist, so the start fails, and ProcessRunner reports that
    // as a PlatformError instead of a result.
    EXPECT_THROW(
        runTask(ProcessRunner::run(QDir::temp().filePath(QStringLiteral("no such dir/zykvorn-program")), {})),
        PlatformError);
}

TEST(ProcessRunner, TimeoutKillsTheProgram)
{
    QElapsedTimer timer;
    timer.start();
    // The fourth argument is the timeout: the child would sleep 30 s, so the throw must come from
    // the 300 ms limit, and the 5000 ms bound shows the child was killed rather than waited out.
    EXPECT_THROW(runTask(ProcessRunner::run(childProgram(), {"sleep", "30"}, {}, 300ms)), PlatformError);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(ProcessRunner, WaitForExitIsBounded)
{
    QProcess process;
    process.setProgram(childProgram());
    process.setArguments({"sleep", "30"});
    runTask(ProcessRunner::start(process));
    // Still running after 100 ms, so waitForExit answers false instead of blocking until the end.
    EXPECT_FALSE(runTask(ProcessRunner::waitForExit(process, 100ms)));
    runTask(ProcessRunner::killAndWait(process, 2000ms));
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    // Once the process has ended, waitForExit answers true.
    EXPECT_TRUE(runTask(ProcessRunner::waitForExit(process, 100ms)));
}

// A child that is to end with the client does, however the client ends: killed outright,
// it has no chance to end its children itself (Linux: the parent-death signal; Windows:
// the client's job object).
TEST(ProcessRunner, AChildThatEndsWithTheClientEndsWhenTheClientIsKilled)
{
    QProcess client;
    client.start(childProgram(), {"parent"});
    ASSERT_TRUE(client.waitForStarted(10000));
    // The client prints "child <id>" once its own child runs; the 20 s wait allows for a slow
    // start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, 20000));
    const QByteArray line = client.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("child ")) << line.toStdString();
    // mid(6) skips the six characters of "child " and leaves the process id.
    const qint64 child = line.mid(6).toLongLong();
    ASSERT_TRUE(Platform::processRunsProgram(child, childProgram()))
        << "the child runs while its client does";

    client.kill();
    ASSERT_TRUE(client.waitForFinished(10000));
    // Polled for up to 10 s, since the child ends only some time after the client has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Platform::processRunsProgram(child, childProgram()); }, 10000))
        << "the child outlived its client";
}

} // namespace
