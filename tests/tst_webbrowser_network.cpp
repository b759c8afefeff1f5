// What the network asks of the control: a certificate the engine does not trust, and a proxy
// that wants a name and password; and the certificate modules loaded ahead of the first check.
//
// Unlike the other engine tests, the engine runs here without --ignore-certificate-errors,
// and with the server as its proxy from the start (the engine reads the proxy once). Pages on
// 127.0.0.1 never go through a proxy.

#include "unControlFixture.h"
#include "unWebBrowser.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>

#include <tuple>

using namespace Qt::StringLiterals;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::TTestPrompts;
using enginetest::WaitForLoad;
using enginetest::WaitUntil;

namespace {

const QByteArray StaffAuthorization = "Basic " + QByteArray("anna:secret").toBase64();

QString PlainText(QWebEnginePage *page)
{
    QString text;
    bool done = false;
    page->toPlainText([&](const QString &result) {
        text = result;
        done = true;
    });
    std::ignore = WaitUntil([&] { return done; });
    return text;
}

// The files mapped into this process under a library's file name, as "device inode".
QSet<QByteArray> MappedFiles(const QByteArray &library)
{
    QSet<QByteArray> files;
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    // "address perms offset device inode path"
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields.at(5).endsWith(QByteArray('/' + library)))
            files.insert(fields.at(3) + ' ' + fields.at(4));
    }
    return files;
}

const QByteArrayList CertificateModules{"libsoftokn3.so", "libfreeblpriv3.so", "libnssckbi.so"};

} // namespace

class TestWebBrowserNetwork final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void certificateModulesComeAhead();
    void untrustedCertificateKeepsTheEnginesErrorPage();
    void proxySignIn_data();
    void proxySignIn();

private:
    TTestServer m_server;
    TBrowserProfile *m_profile = nullptr;
    std::unique_ptr<TWebBrowser> m_browser;
    TTestPrompts m_prompts;
};

void TestWebBrowserNetwork::initTestCase()
{
    QVERIFY(m_server.start());
    enginetest::SetEngineFlags("--disable-gpu");
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, m_server.port()));
    m_profile = new TBrowserProfile(TBrowserProfile::TStorage::OffTheRecord, this);
    m_profile->SetPrompts(&m_prompts);

    m_server.setPage(u"/secret"_s, Page("Secret", "document.body.append('Secret content')"));
    m_server.route(u"/proxied"_s, [](const TTestRequest &request) {
        if (request.header("Proxy-Authorization") == StaffAuthorization)
            return TTestResponse::page(Page("Through the proxy"));
        TTestResponse response = TTestResponse::page(Page("Proxy sign-in needed"));
        response.status = 407;
        response.reason = "Proxy Authentication Required";
        response.setHeader("Proxy-Authenticate", "Basic realm=\"Tamberly proxy\"");
        return response;
    });
}

void TestWebBrowserNetwork::cleanupTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestWebBrowserNetwork::init()
{
    m_server.clear();
    m_prompts.SignInsAsked.clear();
    m_browser = std::make_unique<TWebBrowser>();
    m_profile->Attach(*m_browser);
    m_browser->resize(640, 400);
    m_browser->show();
}

void TestWebBrowserNetwork::cleanup()
{
    m_browser.reset();
}

void TestWebBrowserNetwork::certificateModulesComeAhead()
{
#ifndef Q_OS_LINUX
    QSKIP("the engine checks certificates with NSS only on Linux");
#else
    for (const QByteArray &module : CertificateModules)
        QVERIFY2(MappedFiles(module).isEmpty(), module.constData()); // no https page yet
    // A persistent profile that works ahead, as the program's. The engine started with this
    // test's first profile, so its one write to the environment, which the program's start
    // makes harmless, is behind us.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TBrowserProfile profile;
    profile.AllowWorkAhead();
    profile.SetPrompts(&m_prompts);
    TWebBrowser browser;
    browser.SetUserDataFolder(folder.filePath(u"profile"_s));
    profile.Attach(browser);
    QThreadPool::globalInstance()->waitForDone();
    QMap<QByteArray, QSet<QByteArray>> ahead;
    for (const QByteArray &module : CertificateModules) {
        ahead.insert(module, MappedFiles(module));
        QCOMPARE(ahead.value(module).size(), 1);
    }

    // The engine's first check took the same files rather than loading copies of its own.
    QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
    browser.Navigate(m_server.url(u"/secret"_s, true).toString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, LoadTimeout);
    QVERIFY(m_server.connectionCount() >= 1);
    for (const QByteArray &module : CertificateModules)
        QCOMPARE(MappedFiles(module), ahead.value(module));
#endif
}

void TestWebBrowserNetwork::untrustedCertificateKeepsTheEnginesErrorPage()
{
    // The page itself is fine: over plain http it shows.
    m_browser->Navigate(m_server.url(u"/secret"_s).toString());
    QVERIFY(WaitForLoad(m_browser.get(), u"Secret"_s));
    QVERIFY(PlainText(m_browser->page()).contains(u"Secret content"_s));
    m_server.clear();

    QList<QUrl> errors;
    connect(m_browser->page(), &QWebEnginePage::certificateError, this,
            [&](const QWebEngineCertificateError &error) { errors.append(error.url()); });
    QSignalSpy finished(m_browser.get(), &QWebEngineView::loadFinished);
    const QUrl secure = m_server.url(u"/secret"_s, true);
    m_browser->Navigate(secure.toString());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, LoadTimeout);
    QCOMPARE(finished.constFirst().constFirst().toBool(), false);
    QCOMPARE(errors, QList<QUrl>{secure});

    // The handshake happened and was refused: not a byte of the page was asked for.
    QVERIFY(m_server.connectionCount() >= 1);
    QCOMPARE(m_server.requestCount(u"/secret"_s), 0);
    const QString shown = PlainText(m_browser->page());
    QVERIFY2(!shown.contains(u"Secret content"_s), qPrintable(shown));
    QVERIFY2(shown.contains(u"ERR_CERT"_s), qPrintable(shown)); // the engine's own page
    QVERIFY(m_browser->title() != u"Secret");
    QCOMPARE(m_browser->LocationURL(), secure.toString());
}

void TestWebBrowserNetwork::proxySignIn_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("title");
    // Cancelled first: once signed in, the engine keeps sending the proxy its password.
    QTest::newRow("cancelled: the proxy's page") << false << u"Proxy sign-in needed"_s;
    QTest::newRow("signed in") << true << u"Through the proxy"_s;
}

void TestWebBrowserNetwork::proxySignIn()
{
    QFETCH(bool, answer);
    QFETCH(QString, title);
    if (answer)
        m_prompts.SignInAnswers = {TCredentials{u"anna"_s, u"secret"_s}};

    m_browser->Navigate(u"http://proxied.test/proxied"_s);
    QVERIFY(WaitForLoad(m_browser.get(), title));
    QCOMPARE(m_prompts.SignInsAsked.size(), 1);
    const TSignInRequest request = m_prompts.SignInsAsked.constFirst();
    QVERIFY(request.proxy);
    QVERIFY2(request.site.contains(u"127.0.0.1"_s), qPrintable(request.site));
    QCOMPARE(request.realm, u"Tamberly proxy"_s);
    QCOMPARE(m_server.requestCount(u"/proxied"_s), answer ? 2 : 1);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserNetwork)
#include "tst_webbrowser_network.moc"
