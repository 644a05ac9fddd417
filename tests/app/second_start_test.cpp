// The real client program as the system and the user start and end it: a second start
// hands over to the first and leaves without touching anything, the name of a client that
// died is taken over, and on Windows the end of the user's session ends the client through
// its close sequence. None of it needs a core, so this runs on every system.

#include "app/single_instance.h"
#include "model/store.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The client program beside the tests, on the offscreen platform.
void prepareClient(QProcess& client)
{
    client.setProgram(QDir(qEnvironmentVariable("ZYKVORN_TEST_BIN")).filePath(QStringLiteral("zykvorn")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(environment);
}

TEST(SecondStart, HandsOverToTheFirstClientAndLeavesEverythingAlone)
{
    TempDataDir data;
    writeFileBytes(Store::settingsFile(), "{\"direct_domains\": [\"example.org\"]}");
    const QStringList filesBefore = QDir(Store::dir()).entryList(QDir::Files | QDir::Hidden);

    SingleInstance first(SingleInstance::nameFor(Store::dir()));
    ASSERT_TRUE(first.claim());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    QProcess second;
    prepareClient(second);
    second.start();
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations.count() == 1; }, 5000))
        << "the first client is asked to come forward";
    EXPECT_EQ(readFileBytes(Store::settingsFile()), QByteArray("{\"direct_domains\": [\"example.org\"]}"));
    EXPECT_EQ(QDir(Store::dir()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

TEST(SecondStart, TheNameOfAClientKilledOutrightIsTakenOver)
{
    TempDataDir data;
    QProcess crashed;
    prepareClient(crashed);
    crashed.start();
    ASSERT_TRUE(crashed.waitForStarted(10000));
    // It holds the name once its lock names it. (Probing with a claim of our own would race
    // the starting client: holding the name for a moment, the probe sends it away.)
    QLockFile lock(
        QDir(QDir::tempPath()).filePath(SingleInstance::nameFor(Store::dir()) + QStringLiteral(".lock")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            qint64 holder = 0;
            QString host;
            QString application;
            return lock.getLockInfo(&holder, &host, &application) && holder == crashed.processId();
        },
        30000));
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(10000));

    SingleInstance next(SingleInstance::nameFor(Store::dir()));
    EXPECT_TRUE(next.claim());
}

#ifdef Q_OS_WIN
// Windows tells the top-level windows that the session ends and ends the process once the
// answer to WM_ENDSESSION returns: the client runs its close sequence inside that answer.
TEST(SessionEnd, WindowsEndingTheSessionRunsTheCloseSequenceBeforeTheAnswer)
{
    TempDataDir data;
    QProcess client;
    prepareClient(client);
    QProcessEnvironment environment = client.processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    client.setProcessEnvironment(environment);
    client.start();
    ASSERT_TRUE(client.waitForStarted(10000));
    HWND window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window = ::FindWindowW(nullptr, L"Zykvorn");
            return window != nullptr;
        },
        30000))
        << "the client's window did not appear";

    DWORD_PTR agreed = 0;
    ASSERT_NE(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                                    &agreed),
              0);
    EXPECT_EQ(agreed, static_cast<DWORD_PTR>(TRUE)) << "the client lets the session end";

    DWORD_PTR answer = 0;
    ASSERT_NE(::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                                    &answer),
              0)
        << "the answer came within the time Windows gives";
    // By the time the answer came the close sequence had closed the window, so the client
    // ends by itself, normally.
    EXPECT_TRUE(client.waitForFinished(10000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
}
#endif

} // namespace
