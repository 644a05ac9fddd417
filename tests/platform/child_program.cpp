// A child for the process tests, the same on every system (Windows has no sh, printf or
// sleep):
//   child_program exit OUT ERR CODE   writes OUT and ERR, ends with CODE
//   child_program args A B ...        writes each argument as [A][B]...
//   child_program cwd                 writes its working folder
//   child_program sleep SECONDS       sleeps
//   child_program parent              starts "child_program sleep 600" as a child that ends
//                                     with it, writes "child PID" and waits to be ended

#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QCoro::Task<> startChild(QProcess& child)
{
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("sleep"), QStringLiteral("600")});
    co_await ProcessRunner::start(child, ProcessRunner::ChildLife::endsWithClient);
    std::printf("child %lld\n", static_cast<long long>(child.processId()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit" && argc == 5) {
        std::fputs(argv[2], stdout);
        std::fputs(argv[3], stderr);
        return std::atoi(argv[4]);
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            std::printf("[%s]", argv[i]);
        return 0;
    }
    if (mode == "sleep" && argc == 3) {
        QThread::sleep(std::strtoul(argv[2], nullptr, 10));
        return 0;
    }
    QCoreApplication application(argc, argv);
    if (mode == "cwd") {
        std::puts(QDir::currentPath().toLocal8Bit().constData());
        return 0;
    }
    if (mode == "parent") {
        QProcess child;
        QCoro::Task<> starting = startChild(child);
        return QCoreApplication::exec();
    }
    std::fputs("usage: child_program exit|args|cwd|sleep|parent ...\n", stderr);
    return 2;
}
