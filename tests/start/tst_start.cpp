// The program's start changes no variable once a second thread may read the environment, and
// the engine still starts with its switches, whichever way the person gives their own. Each
// start is a process of its own: the engine reads its switches once per process.

#include "unBrowserProfile.h"
#include "unRendering.h"
#include "unTestServer.h"

#include <QProcess>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

class TestStart final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void environment_data();
    void environment();
    void quietOnTheSoftwarePath_data();
    void quietOnTheSoftwarePath();

private:
    // The environment a probe starts in: none of the variables start-up sets.
    static QProcessEnvironment ProbeEnvironment();
    // Runs the probe on the test page under host; false if it did not end in time.
    bool RunProbe(QProcess &probe, const QProcessEnvironment &environment, const QString &host,
                  const QStringList &arguments);

    TTestServer m_server;
};

QProcessEnvironment TestStart::ProbeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY",
                             "force_s3tc_enable", "QT_XCB_GL_INTEGRATION"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"QT_LOGGING_RULES"_s, u"qt.webenginecontext.info=false"_s);
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
#endif
    return environment;
}

bool TestStart::RunProbe(QProcess &probe, const QProcessEnvironment &environment,
                         const QString &host, const QStringList &arguments)
{
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(START_PROBE),
                QStringList{u"http://%1:%2/"_s.arg(host).arg(m_server.port())} + arguments);
    // The server answers from this thread's event loop.
    return QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 120000);
}

void TestStart::initTestCase()
{
    m_server.setPage(u"/"_s, "<!doctype html><title>Start</title><h1>Start</h1>");
    QVERIFY(m_server.start());
}

void TestStart::environment_data()
{
    QTest::addColumn<QStringList>("variables"); // the person's, "NAME=value"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("changes"); // besides those every start makes

    const QString rules = u"--host-resolver-rules=MAP *.test 127.0.0.1:%1"_s.arg(m_server.port());
    // The page is reached under the test host only when the person's own switch arrived.
    QTest::newRow("nothing chosen")
        << QStringList() << QStringList() << u"127.0.0.1"_s << QStringList();
    QTest::newRow("own switches as arguments")
        << QStringList() << QStringList{u"--webEngineArgs"_s, rules} << u"www.tamberly.test"_s
        << QStringList();
    const QString flags = u"--disable-gpu \"%1\""_s.arg(rules);
    QTest::newRow("own switches in the environment")
        << QStringList{u"QTWEBENGINE_CHROMIUM_FLAGS="_s + flags} << QStringList()
        << u"www.tamberly.test"_s
        << QStringList{u"QTWEBENGINE_CHROMIUM_FLAGS="_s + flags +
                       u" --disable-shared-workers --disable-blink-features=FileSystemAccess"
                       u" --no-unsandboxed-zygote"_s};
    QTest::newRow("the environment has the switch already")
        << QStringList{u"QTWEBENGINE_CHROMIUM_FLAGS=--disable-shared-workers "_s + flags +
                           u" --disable-blink-features=FileSystemAccess --no-unsandboxed-zygote"_s,
                       u"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=0"_s}
        << QStringList() << u"www.tamberly.test"_s << QStringList();
}

void TestStart::environment()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, arguments);
    QFETCH(QString, host);
    QFETCH(QStringList, changes);

    QProcessEnvironment environment = ProbeEnvironment();
    for (const QString &variable : std::as_const(variables))
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));

    // Every start turns page contents on for the bus and sets what the engine would set
    // under its threads; without a GPU driver the X11 platform loads no OpenGL.
    const auto set = [&](const QString &name, const QString &value) {
        if (!environment.contains(name))
            changes << name + u'=' + value;
    };
    set(u"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"_s, u"1"_s);
    set(u"force_s3tc_enable"_s, u"true"_s);
    if (!HasGpuDriver())
        set(u"QT_XCB_GL_INTEGRATION"_s, u"none"_s);

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QVERIFY(RunProbe(probe, environment, host, arguments));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines =
        QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    QVERIFY2(lines.contains(u"shared-workers undefined"_s), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(u"file-pickers undefined"_s), qPrintable(lines.join(u'\n')));
    // Only the zygote that pages fork from: the other one's processes start without it.
    QVERIFY2(lines.contains(u"zygotes 1"_s), qPrintable(lines.join(u'\n')));
    QStringList beforeThreads;
    for (const QString &line : lines) {
        QVERIFY2(!line.startsWith(u"under-threads "_s), qPrintable(line));
        // The engine writes this one itself as it starts; start-up set it first, so the
        // write replaces a value and the environment's table stays where it is.
        if (line != u"call-under-threads setenv force_s3tc_enable"_s)
            QVERIFY2(!line.startsWith(u"call-under-threads "_s), qPrintable(line));
        if (line.startsWith(u"before-threads "_s))
            beforeThreads << line.mid(15);
    }
    beforeThreads.sort();
    changes.sort();
    QCOMPARE(beforeThreads, changes);
}

void TestStart::quietOnTheSoftwarePath_data()
{
    QTest::addColumn<QString>("glIntegration"); // as the person set it, if at all
    QTest::addColumn<bool>("noted");
    QTest::newRow("chosen at start") << QString() << false;
    QTest::newRow("the person's own") << u"xcb_egl"_s << true;
}

void TestStart::quietOnTheSoftwarePath()
{
    QFETCH(QString, glIntegration);
    QFETCH(bool, noted);
    if (HasGpuDriver())
        QSKIP("a GPU driver is here: start-up keeps OpenGL");
    QProcessEnvironment environment = ProbeEnvironment();
    environment.remove(u"QT_LOGGING_RULES"_s);
    if (!glIntegration.isEmpty())
        environment.insert(u"QT_XCB_GL_INTEGRATION"_s, glIntegration);
    QProcess probe;
    QVERIFY(RunProbe(probe, environment, u"127.0.0.1"_s, {}));
    QCOMPARE(probe.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    // The engine notes it only where it finds no OpenGL, as on this platform.
    QCOMPARE(errors.contains(u"No suitable graphics backend found"_s), noted);
    QVERIFY2(!errors.contains(u"qt.webenginecontext"_s), qPrintable(errors));
    QVERIFY2(errors.contains(u"probe: a warning of its own"_s), qPrintable(errors));
}

QTEST_GUILESS_MAIN(TestStart)
#include "tst_start.moc"
