#pragma once

// What every test that starts the browser engine shares: the engine's environment and a
// local server that the engine reaches under the maker's host name.

#include "unBrowserProfile.h"
#include "unDialogWatcher.h"
#include "unTestServer.h"

#include <QApplication>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace enginetest {

inline constexpr QStringView HomeHost = u"www.tamberly.test";

// The engine's switches for a test: those the program starts the engine with, and more. Set
// in QTWEBENGINE_CHROMIUM_FLAGS, which the engine then reads instead of the arguments.
inline void SetEngineFlags(const QByteArray &flags)
{
    QByteArray all = flags;
    for (const QString &engineSwitch : TBrowserProfile::EngineSwitches())
        all += ' ' + engineSwitch.toLatin1();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", all);
}

// Before the application object: the engine refuses to run as root inside its sandbox, and
// there is no GPU here.
inline void PrepareEnvironment()
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    SetEngineFlags("--disable-gpu");
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
}

// Before the first profile: every host name of the tests goes to the server, over http and
// https alike, and the server's self-made certificate is accepted.
inline void RouteHostsTo(const TTestServer &server)
{
    const QByteArray rule =
        "\"--host-resolver-rules=MAP *.test 127.0.0.1:" + QByteArray::number(server.port()) + "\"";
    SetEngineFlags("--disable-gpu " + rule + " --ignore-certificate-errors");
}

} // namespace enginetest

// A test main for engine tests: environment first, then the application object.
#define TAMBERLY_ENGINE_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        enginetest::PrepareEnvironment();                                                          \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
