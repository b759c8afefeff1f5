// Two copies of the program on one profile folder: the engine does not guard its folder,
// so the second copy runs on a profile of its own and leaves the first's data alone. Each
// copy is a process of its own on a temporary home.

#include "unTestServer.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr int Patience = 60000;

// A copy of the browser, started on an address, and what it reported so far.
class TCopy final
{
public:
    TCopy(const QString &home, const TTestServer &server, const QString &address)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        for (const QString &name :
             {u"XDG_DATA_HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s, u"LOCALAPPDATA"_s})
            environment.remove(name);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QT_LOGGING_RULES"_s, u"qt.webenginecontext.info=false"_s);
        environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s,
                           u"--disable-gpu \"--host-resolver-rules=MAP *.test 127.0.0.1:%1\""_s.arg(
                               server.port()));
#ifdef Q_OS_UNIX
        if (geteuid() == 0)
            environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
#endif
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(QStringLiteral(PROFILE_COPY), {address});
    }

    ~TCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Q_DISABLE_COPY_MOVE(TCopy)

    // The rest of the first line that starts with the word; null if none came.
    QString Line(const QString &word)
    {
        const QString prefix = word + u' ';
        QString found;
        const auto seen = [&] {
            for (const QString &line : std::as_const(m_lines)) {
                if (line.startsWith(prefix)) {
                    found = line.mid(prefix.size());
                    return true;
                }
            }
            return false;
        };
        if (QTest::qWaitFor([&] { return seen() || m_process.state() == QProcess::NotRunning; },
                            Patience))
            seen(); // what it wrote before it ended
        return found;
    }

    // Ends as the program ends, giving up the profile; true if it did so cleanly.
    bool Quit()
    {
        m_process.write("quit\n");
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; },
                               Patience) &&
               m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // Gone without a word, as a crash leaves it.
    void Crash()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace

class TestTwoCopies final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondCopyKeepsItsOwnProfile();
    void lockOfACrashedCopyIsTakenOver();
    void earlierVersionsLockIsHonouredBothWays();

private:
    QString Folder() const
    {
        return QDir::cleanPath(m_home.filePath(u".local/share/bds.exe.WebView2"_s));
    }

    QTemporaryDir m_home;
    TTestServer m_server;
};

void TestTwoCopies::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_server.start());
    m_server.route(u"/set"_s, [](const TTestRequest &request) {
        const QByteArray who = request.path.section(u'?', 1).toUtf8();
        TTestResponse response = TTestResponse::page(
            "<title>Set</title><script>localStorage.setItem('who', '" + who + "')</script>");
        response.setHeader("Set-Cookie", "who=" + who + "; Max-Age=86400; Path=/");
        return response;
    });
    m_server.setPage(u"/check"_s, "<title>Check</title>");
}

void TestTwoCopies::secondCopyKeepsItsOwnProfile()
{
    TCopy first(m_home.path(), m_server, u"http://copies.test/set?first"_s);
    QCOMPARE(first.Line(u"decision"_s), u"kept "_s + Folder());
    QCOMPARE(first.Line(u"page"_s), u"who=first first"_s);

    {
        TCopy second(m_home.path(), m_server, u"http://copies.test/set?second"_s);
        QCOMPARE(second.Line(u"decision"_s), u"busy "_s + Folder());
        // A jar of its own: nothing of the first's, and its own cookie goes nowhere.
        QCOMPARE(second.Line(u"page"_s), u"who=second second"_s);
        QVERIFY(second.Quit());
    }
    QVERIFY(first.Quit());

    // The first's cookie is on disk, the second's is not; the folder is free again.
    TCopy next(m_home.path(), m_server, u"http://copies.test/check"_s);
    QCOMPARE(next.Line(u"decision"_s), u"kept "_s + Folder());
    QCOMPARE(next.Line(u"page"_s), u"who=first first"_s);
    QVERIFY(next.Quit());
}

void TestTwoCopies::lockOfACrashedCopyIsTakenOver()
{
    {
        TCopy crashing(m_home.path(), m_server, u"http://copies.test/check"_s);
        QCOMPARE(crashing.Line(u"decision"_s), u"kept "_s + Folder());
        crashing.Crash();
    }
    TCopy next(m_home.path(), m_server, u"http://copies.test/check"_s);
    QCOMPARE(next.Line(u"decision"_s), u"kept "_s + Folder());
    QVERIFY(next.Quit());
}

void TestTwoCopies::earlierVersionsLockIsHonouredBothWays()
{
    // Earlier versions held the folder through QLockFile, as a copy updated meanwhile may
    // still do, and took over a lock whose holder had gone.
    const QString lockFile = Folder() + u"/tamberly-preview-browser.lock"_s;
    QVERIFY(QDir().mkpath(Folder()));
    {
        QLockFile earlier(lockFile);
        earlier.setStaleLockTime(0);
        QVERIFY(earlier.tryLock(0));
        TCopy copy(m_home.path(), m_server, u"http://copies.test/check"_s);
        QCOMPARE(copy.Line(u"decision"_s), u"busy "_s + Folder());
        QVERIFY(copy.Quit());
    }
    TCopy copy(m_home.path(), m_server, u"http://copies.test/check"_s);
    QCOMPARE(copy.Line(u"decision"_s), u"kept "_s + Folder());
    QLockFile earlier(lockFile);
    earlier.setStaleLockTime(0);
    QVERIFY(!earlier.tryLock(0));
    QCOMPARE(earlier.error(), QLockFile::LockFailedError);
    QVERIFY(copy.Quit());
    QVERIFY(earlier.tryLock(0));
}

QTEST_GUILESS_MAIN(TestTwoCopies)
#include "tst_twocopies.moc"
