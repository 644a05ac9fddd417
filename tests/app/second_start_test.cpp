// The real client program as the system and the user start and end it: a second start
// hands over to the first and leaves without touching anything, whatever spelling of the
// data folder and whatever temporary folder it was started with; the name of a client that
// died is taken over; a client whose temporary folder takes no file still starts, and one
// that can keep its lock nowhere says why; and on Windows the end of the user's session
// ends the client through its close sequence. None of it needs a core, so this runs on
// every system.

#include "app/single_instance.h"
#include "model/store.h"
#include "platform/platform.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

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

// Points the client's temporary folder elsewhere, by every variable a system reads.
void setTemporaryFolder(QProcess& client, const QString& folder)
{
    QProcessEnvironment environment = client.processEnvironment();
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        environment.insert(QString::fromLatin1(name), folder);
    client.setProcessEnvironment(environment);
}

// Another spelling of the same folder: on Windows, whose names ignore case, the folder in
// upper case; elsewhere a symbolic link to it.
QString otherSpellingOf(const QString& folder, const QString& linkBeside)
{
    if (Platform::onWindows())
        return folder.toUpper();
    EXPECT_TRUE(QFile::link(folder, linkBeside));
    return linkBeside;
}

// Waits until the lock file names this process as its holder.
bool waitForHolder(const QString& lockFile, qint64 processId)
{
    QLockFile lock(lockFile);
    return QTest::qWaitFor(
        [&] {
            qint64 holder = 0;
            QString host;
            QString application;
            return lock.getLockInfo(&holder, &host, &application) && holder == processId;
        },
        30000);
}

struct SecondStartCase {
    const char* name;
    // Changes how the second client is started.
    std::function<void(QProcess&, const TempDataDir&, const QTemporaryDir&)> startedAs;
};

TEST(SecondStart, HandsOverToTheFirstClientAndLeavesEverythingAlone)
{
    TempDataDir data;
    writeFileBytes(Store::settingsFile(), "{\"direct_domains\": [\"example.org\"]}");

    SingleInstance first(Store::dir());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Ours);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    const QStringList filesBefore = QDir(Store::dir()).entryList(QDir::Files | QDir::Hidden);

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
    ASSERT_TRUE(waitForHolder(SingleInstance::lockFileFor(Store::dir()), crashed.processId()));
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(10000));

    SingleInstance next(Store::dir());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Ours);
}

// A client of the same data folder finds the first however it was started: through
// another spelling of the folder's path, or with another temporary folder.
TEST(SecondStart, AnyPathToTheSameDataFolderHandsOver)
{
    const SecondStartCase cases[] = {
        {"another spelling of the data folder",
         [](QProcess& client, const TempDataDir& data, const QTemporaryDir& elsewhere) {
             QProcessEnvironment environment = client.processEnvironment();
             environment.insert(QStringLiteral("APPDATA"),
                                otherSpellingOf(data.root(), elsewhere.filePath(QStringLiteral("link"))));
             client.setProcessEnvironment(environment);
         }},
        {"another temporary folder",
         [](QProcess& client, const TempDataDir&, const QTemporaryDir& elsewhere) {
             setTemporaryFolder(client, elsewhere.path());
         }},
    };
    for (const SecondStartCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDataDir data;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        SingleInstance first(Store::dir());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::Ours);
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        QProcess second;
        prepareClient(second);
        testCase.startedAs(second, data, elsewhere);
        second.start();
        ASSERT_TRUE(second.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return activations.count() == 1; }, 5000))
            << "the second client found the first and asked it forward";
        EXPECT_FALSE(QFileInfo::exists(Store::settingsFile())) << "the second client wrote nothing";
    }
}

// The lock lives in the data folder, so a temporary folder that takes no file does not keep
// the client from starting.
TEST(SecondStart, AClientWhoseTemporaryFolderTakesNoFileStillStarts)
{
    TempDataDir data;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // A file where the temporary folder should be: nothing can be made inside it.
    const QString blocked = elsewhere.filePath(QStringLiteral("not-a-folder"));
    writeFileBytes(blocked, "x");

    QProcess client;
    prepareClient(client);
    setTemporaryFolder(client, blocked);
    client.start();
    ASSERT_TRUE(client.waitForStarted(10000));
    EXPECT_TRUE(waitForHolder(SingleInstance::lockFileFor(Store::dir()), client.processId()))
        << "the client runs and holds the lock in its data folder";
    EXPECT_EQ(client.state(), QProcess::Running);
    client.kill();
    client.waitForFinished(10000);
}

// Where no folder takes the lock, or a client holds it without answering, the claim fails
// with a reason for the user instead of leaving silently.
TEST(SecondStart, AClaimThatCannotSucceedSaysWhy)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString blocked = root.filePath(QStringLiteral("not-a-folder"));
    writeFileBytes(blocked, "x");

    SingleInstance nowhere(QDir(blocked).filePath(QStringLiteral("ZykvornData")),
                           {QDir(blocked).filePath(QStringLiteral("cache"))});
    EXPECT_EQ(nowhere.claim(std::chrono::milliseconds(200)), SingleInstance::Claim::Failed);
    EXPECT_TRUE(nowhere.failure().contains(QStringLiteral("не удалось создать файл блокировки")))
        << nowhere.failure().toStdString();
    EXPECT_TRUE(nowhere.failure().contains(QDir::toNativeSeparators(blocked)))
        << nowhere.failure().toStdString();

    // A lock held by a client that never listens.
    const QString dataFolder = root.filePath(QStringLiteral("ZykvornData"));
    QDir().mkpath(dataFolder);
    QLockFile silent(SingleInstance::lockFileFor(dataFolder));
    ASSERT_TRUE(silent.tryLock(0));
    SingleInstance second(dataFolder, {});
    EXPECT_EQ(second.claim(std::chrono::milliseconds(300)), SingleInstance::Claim::Failed);
    EXPECT_TRUE(second.failure().contains(QStringLiteral("не отвечает"))) << second.failure().toStdString();
}

#ifdef Q_OS_WIN
// The client's window, once it is there.
HWND clientWindow()
{
    HWND window = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            window = ::FindWindowW(nullptr, L"Zykvorn");
            return window != nullptr && ::IsWindowVisible(window);
        },
        30000);
    return shown ? window : nullptr;
}

void onWindowsPlatform(QProcess& client)
{
    QProcessEnvironment environment = client.processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    client.setProcessEnvironment(environment);
}

// The user minimised the client and started it again from the start menu: the window
// comes back and to the front.
TEST(SecondStart, BringsTheMinimisedWindowBackToTheFront)
{
    TempDataDir data;
    QProcess first;
    prepareClient(first);
    onWindowsPlatform(first);
    first.start();
    ASSERT_TRUE(first.waitForStarted(10000));
    const HWND window = clientWindow();
    ASSERT_NE(window, nullptr) << "the client's window did not appear";
    ::ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::IsIconic(window) != FALSE; }, 5000));

    QProcess second;
    prepareClient(second);
    onWindowsPlatform(second);
    second.start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::IsIconic(window) == FALSE; }, 5000)) << "restored";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::GetForegroundWindow() == window; }, 5000)) << "in front";

    first.kill();
    first.waitForFinished(10000);
}

// What Explorer's properties and the task manager show of the program.
TEST(Executable, TellsItsNameDescriptionAndVersion)
{
    const std::wstring program =
        QDir::toNativeSeparators(QDir(qEnvironmentVariable("ZYKVORN_TEST_BIN")).filePath("zykvorn.exe"))
            .toStdWString();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    const auto text = [&info](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
        if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
            return QString();
        return QString::fromWCharArray(static_cast<const wchar_t*>(value));
    };
    EXPECT_EQ(text(L"ProductName"), "Zykvorn");
    EXPECT_EQ(text(L"FileDescription"), "Zykvorn — клиент VLESS");
    EXPECT_EQ(text(L"OriginalFilename"), "zykvorn.exe");
    EXPECT_FALSE(text(L"LegalCopyright").isEmpty());
    EXPECT_EQ(text(L"ProductVersion"), text(L"FileVersion"));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(text(L"FileVersion")).hasMatch())
        << text(L"FileVersion").toStdString();
    // The icon Explorer shows.
    const HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(::FindResourceW(module, L"IDI_ICON1", reinterpret_cast<LPCWSTR>(RT_GROUP_ICON)), nullptr);
    ::FreeLibrary(module);
}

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
