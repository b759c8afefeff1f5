// What a page asks of the person through the control: signing in to a site, and full
// screen.

#include "ui_unKelmPreviewBrowser.h"
#include "ui_unSignIn.h"
#include "unControlFixture.h"
#include "unSignIn.h"
#include "unWebBrowser.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;
using enginetest::AskByClick;
using enginetest::AskingPage;
using enginetest::Evaluate;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::TTestAsker;
using enginetest::WaitForLoad;

Q_DECLARE_METATYPE(QList<std::optional<TCredentials>>)

namespace {

const QByteArray StaffAuthorization = "Basic " + QByteArray("anna:secret").toBase64();

// What the control's own sign-in dialog showed.
struct TShownSignIn
{
    QString site;
    QString realm;
    QWidget *parent = nullptr;
    bool modal = false;
    QLineEdit::EchoMode passwordEcho = QLineEdit::Normal;
};

// Signs in as a person would: types the name and password and clicks OK.
auto SignInAs(const QString &user, const QString &password)
{
    return [user, password](TfrmSignIn &dialog) {
        const auto &ui = dialog.Controls();
        const TShownSignIn shown{ui.lblSite->text(), ui.lblRealm->text(), dialog.parentWidget(),
                                 dialog.isModal(), ui.edtPassword->echoMode()};
        QTest::keyClicks(ui.edtUser, user);
        QTest::keyClicks(ui.edtPassword, password);
        QTest::mouseClick(ui.btnOk, Qt::LeftButton);
        return shown;
    };
}

} // namespace

class TestWebBrowserRequests final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signIn_data();
    void signIn();
    void signInThroughTheControlsOwnDialog();
    void fullScreen_data();
    void fullScreen();

private:
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow();

    enginetest::TWindowFixture m_fixture;
    TTestServer &m_server = m_fixture.Server;
};

void TestWebBrowserRequests::initTestCase()
{
    qRegisterMetaType<QList<std::optional<TCredentials>>>();
    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    m_server.route(u"/private"_s, [](const TTestRequest &request) {
        if (request.header("Authorization") == StaffAuthorization)
            return TTestResponse::page(Page("Welcome"));
        TTestResponse response = TTestResponse::page(Page("Sign-in needed"));
        response.status = 401;
        response.setHeader("WWW-Authenticate", "Basic realm=\"Tamberly staff\"");
        return response;
    });
    m_server.setPage(u"/ask"_s, AskingPage("Ask"));
}

void TestWebBrowserRequests::init()
{
    enginetest::FailOnConnectWarnings();
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestWebBrowserRequests::cleanup()
{
    m_fixture.LeaveFolder();
}

std::unique_ptr<TfrmKelmPreviewBrowser> TestWebBrowserRequests::OpenWindow()
{
    auto window = m_fixture.OpenWindow();
    if (!WaitForLoad(window->Controls().WebBrowser, u"Start"_s))
        qWarning("start page did not load");
    return window;
}

void TestWebBrowserRequests::signIn_data()
{
    // Each row on a host of its own: the engine keeps a name and password that worked for
    // the rest of the run and sends them unasked.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<std::optional<TCredentials>>>("answers");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("asked");
    const TCredentials right{u"anna"_s, u"secret"_s};
    const TCredentials wrong{u"anna"_s, u"guess"_s};
    QTest::newRow("right password")
        << u"right.test"_s << QList<std::optional<TCredentials>>{right} << u"Welcome"_s << 1;
    QTest::newRow("cancelled: the server's page")
        << u"cancelled.test"_s << QList<std::optional<TCredentials>>{} << u"Sign-in needed"_s << 1;
    QTest::newRow("wrong password, asked again, then cancelled")
        << u"wrong.test"_s << QList<std::optional<TCredentials>>{wrong} << u"Sign-in needed"_s << 2;
    QTest::newRow("wrong password, asked again, then right")
        << u"again.test"_s << QList<std::optional<TCredentials>>{wrong, right} << u"Welcome"_s << 2;
}

void TestWebBrowserRequests::signIn()
{
    QFETCH(QString, host);
    QFETCH(QList<std::optional<TCredentials>>, answers);
    QFETCH(QString, title);
    QFETCH(int, asked);

    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    TTestAsker asker;
    asker.SignInAnswers = answers;
    m_fixture.Profile->SetAsker(&asker);

    window->NavigateToAddress(u"http://"_s + host + u"/private"_s);
    QVERIFY(WaitForLoad(browser, title));
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + "_s + title);
    QCOMPARE(asker.SignInsAsked.size(), asked);
    for (const TSignInRequest &request : std::as_const(asker.SignInsAsked)) {
        QCOMPARE(request.site, u"http://"_s + host);
        QCOMPARE(request.realm, u"Tamberly staff"_s);
        QVERIFY(!request.proxy);
    }
    QVERIFY(asker.Parents.size() == asked && asker.Parents.count(window.get()) == asked);
    // The first request and one per name and password given: a cancel sends nothing more.
    QCOMPARE(m_server.requestCount(u"/private"_s), 1 + answers.size());
}

void TestWebBrowserRequests::signInThroughTheControlsOwnDialog()
{
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    enginetest::TDialogWatcher<TfrmSignIn, TShownSignIn> dialogs(SignInAs(u"anna"_s, u"secret"_s));
    window->NavigateToAddress(u"http://dialog.test/private"_s);
    QVERIFY(WaitForLoad(browser, u"Welcome"_s));
    QCOMPARE(dialogs.Shown().size(), 1);
    const TShownSignIn shown = dialogs.Shown().constFirst();
    QCOMPARE(shown.site, u"The site http://dialog.test asks you to sign in."_s);
    QVERIFY2(shown.realm.contains(u"Tamberly staff"_s), qPrintable(shown.realm));
    QCOMPARE(shown.parent, window.get());
    QVERIFY(shown.modal);
    QCOMPARE(shown.passwordEcho, QLineEdit::Password);
}

void TestWebBrowserRequests::fullScreen_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("the page leaves") << false;
}

void TestWebBrowserRequests::fullScreen()
{
    QFETCH(bool, escape);
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(m_fixture.Local(u"/ask"_s));
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    const QSize area = browser->size();
    const QRect frame = window->frameGeometry();

    const QString entered =
        AskByClick(browser, u"document.getElementById('box').requestFullscreen()"
                            u".then(() => done('in'), e => done(e.name));"_s);
    QCOMPARE(entered, u"in"_s);
    QCOMPARE(Evaluate(browser->page(), u"document.fullscreenElement.id"_s).toString(), u"box"_s);
    // The element fills the browser area; the window stays as it was.
    const QVariantList box =
        Evaluate(browser->page(), u"(() => { const r = document.getElementById('box')"
                                  u".getBoundingClientRect(); return [r.width, r.height]; })()"_s)
            .toList();
    QCOMPARE(QSizeF(box.value(0).toDouble(), box.value(1).toDouble()).toSize(), area);
    QCOMPARE(browser->size(), area);
    QCOMPARE(window->frameGeometry(), frame);
    QVERIFY(!window->isFullScreen());

    if (escape)
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    else
        Evaluate(browser->page(), u"document.exitFullscreen()"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        Evaluate(browser->page(), u"document.fullscreenElement === null"_s).toBool(), LoadTimeout);
    QCOMPARE(browser->size(), area);

    // Esc means nothing to the control once the page is back.
    Evaluate(browser->page(), u"window.keys = 0; document.onkeydown = () => ++window.keys"_s);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(browser->page(), u"window.keys"_s).toInt(), 1, LoadTimeout);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserRequests)
#include "tst_webbrowser_requests.moc"
