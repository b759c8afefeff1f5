// Addresses and what pages send, as the person is shown them, and what the control refuses
// to open: a lookalike host is shown in its ASCII form and a user name and password not at
// all, wherever an address is shown; titles and realms are plain text; a typed script
// address runs nothing and is not kept; a page opened from a file reads no other file.
//
// Qt shows a host in its own letters only under the top-level domains on its list, "com"
// among them. The tests add "test" to that list, so their hosts are read as a ".com" host
// would be.

#include "ui_unKelmPreviewBrowser.h"
#include "ui_unPermissions.h"
#include "ui_unPopupWindow.h"
#include "ui_unSignIn.h"
#include "unAddresses.h"
#include "unBrowserTools.h"
#include "unControlFixture.h"
#include "unDevTools.h"
#include "unFailure.h"
#include "unFiles.h"
#include "unHistoryStore.h"
#include "unLinkStatus.h"
#include "unPermissions.h"
#include "unPopupWindow.h"
#include "unSignIn.h"
#include "unWebBrowser.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using enginetest::AskByClick;
using enginetest::AskingPage;
using enginetest::ClickElement;
using enginetest::Evaluate;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::TMessageBoxWatcher;
using enginetest::WaitForLoad;
using enginetest::WaitUntil;

namespace {

// "аpple.test" with a Cyrillic "а" (U+0430), and its ASCII form.
const QString Lookalike = u"\u0430pple.test"_s;
const QString LookalikeAce = u"xn--pple-43d.test"_s;

// What a test reads of a dialog the control shows, answered as a person would.
template <typename Dialog> class TDialogWatcher final : public QObject
{
public:
    // Reads the dialog once it shows, then presses its button.
    TDialogWatcher(std::function<void(Dialog &)> read,
                   std::function<QAbstractButton *(Dialog &)> answer)
        : m_read(std::move(read)), m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    int Shown = 0;

private:
    void Poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<Dialog *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            ++Shown;
            m_read(*dialog);
            QTest::mouseClick(m_answer(*dialog), Qt::LeftButton);
        }
    }

    std::function<void(Dialog &)> m_read;
    std::function<QAbstractButton *(Dialog &)> m_answer;
    QTimer m_timer;
};

// The promise's outcome as text ("refused: <error>" if it failed), once it has settled.
QString Settled(QWebEnginePage *page, const QString &promise)
{
    Evaluate(page, u"window.settled = undefined; Promise.resolve().then(() => " + promise +
                       u").then(v => window.settled = String(v), e => window.settled = "
                       u"'refused: ' + (e && e.name || e))"_s);
    QString result;
    const bool settled = WaitUntil([&] {
        result = Evaluate(page, u"window.settled === undefined ? '' : window.settled"_s).toString();
        return !result.isEmpty();
    });
    return settled ? result : u"(not settled)"_s;
}

} // namespace

class TestWebBrowserAddresses final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void siteOf_data();
    void siteOf();
    void addressBoxShowsTheAsciiForm_data();
    void addressBoxShowsTheAsciiForm();
    void popupShowsTheAsciiForm();
    void linkStatusShowsTheAsciiForm();
    void signInShowsTheAsciiFormAndTheRealmAsText();
    void signInDialogText_data();
    void signInDialogText();
    void permissionShowsTheAsciiForm();
    void permissionDialogText();
    void crashNoticeShowsTheAsciiForm();
    void devToolsCaptionShowsTheTitleLiterally();

    void typedScriptAddressIsRefused_data();
    void typedScriptAddressIsRefused();
    void controlRefusesScriptAddressesOnly_data();
    void controlRefusesScriptAddressesOnly();

    void localPageShowsWhatIsBesideItButReadsNoFile();
    void localPageLoadsNoFileOutsideItsFolder_data();
    void localPageLoadsNoFileOutsideItsFolder();
    void localPdfIsShown();

private:
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow();

    enginetest::TWindowFixture m_fixture;
    TTestServer &m_server = m_fixture.Server;
};

void TestWebBrowserAddresses::initTestCase()
{
    QUrl::setIdnWhitelist(QUrl::idnWhitelist() << u"test"_s);
    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    m_server.setPage(u"/idn"_s, Page("IDN"));
    m_server.setPage(u"/target"_s, Page("<b>Target</b> [*]"));
    m_server.setPage(u"/opener"_s,
                     "<!doctype html><html><head><title>Opener</title></head><body>"
                     "<a id=\"blank\" style=\"display:block;width:300px;height:40px\" "
                     "href=\"/target\" target=\"_blank\">target blank</a>"
                     "<a id=\"user\" style=\"display:block;width:300px;height:40px\" "
                     "href=\"http://anna:secret@alpha.test/target\" target=\"_blank\">user</a>"
                     "</body></html>");
    m_server.route(u"/private"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page(Page("Sign-in needed"));
        response.status = 401;
        response.setHeader("WWW-Authenticate", "Basic realm=\"<b>Tamberly</b> staff &amp; [*]\"");
        return response;
    });
    m_server.setPage(u"/ask"_s, AskingPage("Ask"));
    m_server.route(u"/victim"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page(Page("Victim"));
        response.setHeader("Cache-Control", "no-store");
        return response;
    });
}

void TestWebBrowserAddresses::init()
{
    enginetest::FailOnConnectWarnings();
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestWebBrowserAddresses::cleanup()
{
    m_fixture.LeaveFolder();
}

std::unique_ptr<TfrmKelmPreviewBrowser> TestWebBrowserAddresses::OpenWindow()
{
    return m_fixture.OpenWindowOnStartPage();
}

void TestWebBrowserAddresses::addressBoxShowsTheAsciiForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lookalike host")
        << u"http://"_s + Lookalike + u"/idn"_s << u"http://"_s + LookalikeAce + u"/idn"_s;
    QTest::newRow("user and password")
        << u"http://anna:secret@alpha.test/idn"_s << u"http://alpha.test/idn"_s;
    QTest::newRow("both") << u"http://anna:secret@"_s + Lookalike + u"/idn"_s
                          << u"http://"_s + LookalikeAce + u"/idn"_s;
}

void TestWebBrowserAddresses::addressBoxShowsTheAsciiForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    QComboBox *box = ui.cmbAdres;
    box->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(box->hasFocus());
    box->lineEdit()->clear();
    // Key by key, as a keyboard with these letters types them.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, c,
                            Qt::NoModifier);
    QCOMPARE(box->currentText(), typed);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);

    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + IDN"_s,
                              LoadTimeout);
    // The engine reached the host by its ASCII name, through the tests' host mapping.
    QCOMPARE(m_server.requests(u"/idn"_s).constLast().host, QUrl(shown).host(QUrl::EncodeUnicode));
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(ui.WebBrowser->LocationURL(), shown);

    // The history keeps what was typed.
    QVERIFY(THistoryStore::Read(m_fixture.HistoryPath()).ToList().contains(typed));
}

// Who asks, as dialogs name it: never a user name or password, which would show a secret in
// a caption.
void TestWebBrowserAddresses::siteOf_data()
{
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<QUrl>("site");
    QTest::newRow("path, query and fragment left out")
        << QUrl(u"http://www.tamberly.test/a/b?c=d#e"_s) << QUrl(u"http://www.tamberly.test"_s);
    QTest::newRow("user and password left out, port kept")
        << QUrl(u"https://user:secret@example.test:8443/x"_s)
        << QUrl(u"https://example.test:8443"_s);
    QTest::newRow("blob: the site of its page")
        << QUrl(u"blob:https://user:secret@www.tamberly.test/0f6b-11ee"_s)
        << QUrl(u"https://www.tamberly.test"_s);
    QTest::newRow("filesystem: the site of its page")
        << QUrl(u"filesystem:http://www.tamberly.test/temporary/a.txt"_s)
        << QUrl(u"http://www.tamberly.test"_s);
    QTest::newRow("data: no host") << QUrl(u"data:text/plain,hi"_s) << QUrl(u"data:"_s);
}

void TestWebBrowserAddresses::siteOf()
{
    QFETCH(QUrl, address);
    QFETCH(QUrl, site);
    QCOMPARE(SiteOf(address), site);
}

void TestWebBrowserAddresses::popupShowsTheAsciiForm()
{
    auto window = OpenWindow();
    TWebBrowser *opener = window->Controls().WebBrowser;
    window->NavigateToAddress(u"http://"_s + Lookalike + u"/opener"_s);
    QVERIFY(WaitForLoad(opener, u"Opener"_s));

    const auto popups = [&] { return enginetest::Popups(window.get()); };
    QVERIFY(ClickElement(opener, u"#blank"_s));
    QVERIFY(WaitUntil([&] { return popups().size() == 1; }));
    TfrmPopup *popup = popups().constFirst();
    QVERIFY(WaitForLoad(popup->Browser(), u"<b>Target</b> [*]"_s));
    QTRY_COMPARE_WITH_TIMEOUT(popup->Controls().edtAddress->text(),
                              u"http://"_s + LookalikeAce + u"/target"_s, LoadTimeout);
    // The title as it is: neither markup nor a modified-marker.
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowHandle()->title(), u"<b>Target</b> [*]"_s, LoadTimeout);
    // Without a title the engine names the page after its address, in the same form.
    Evaluate(popup->Browser()->page(), u"document.title = ''"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!popup->windowTitle().contains(u"Target"_s), LoadTimeout);
    QVERIFY2(!popup->windowTitle().contains(Lookalike), qPrintable(popup->windowTitle()));
    QVERIFY2(popup->windowTitle().contains(LookalikeAce), qPrintable(popup->windowTitle()));
    // And where the control is told of no title at all, its own fallback, the address.
    emit popup->Browser()->DocumentTitleChanged(QString());
    QCOMPARE(popup->windowTitle(), u"http://"_s + LookalikeAce + u"/target"_s);
    popup->close();
    QTRY_COMPARE(popups().size(), 0);

    QVERIFY(ClickElement(opener, u"#user"_s));
    QVERIFY(WaitUntil([&] { return popups().size() == 1; }));
    popup = popups().constFirst();
    QVERIFY(WaitForLoad(popup->Browser(), u"<b>Target</b> [*]"_s));
    QTRY_COMPARE_WITH_TIMEOUT(popup->Controls().edtAddress->text(), u"http://alpha.test/target"_s,
                              LoadTimeout);
}

void TestWebBrowserAddresses::linkStatusShowsTheAsciiForm()
{
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(u"http://"_s + Lookalike + u"/opener"_s);
    QVERIFY(WaitForLoad(browser, u"Opener"_s));
    const QLabel &status = browser->Tools()->LinkStatus();
    const QList<QPair<QString, QString>> links = {
        {u"#blank"_s, u"http://"_s + LookalikeAce + u"/target"_s},
        {u"#user"_s, u"http://alpha.test/target"_s},
    };
    for (const auto &[link, shown] : links) {
        const std::optional<QPoint> centre = enginetest::ElementCentre(browser, link);
        QVERIFY(centre);
        QTest::mouseMove(browser->focusProxy(), *centre);
        QTRY_VERIFY_WITH_TIMEOUT(status.isVisible(), LoadTimeout);
        QCOMPARE(status.text(), shown);
        QTest::mouseMove(browser->focusProxy(),
                         QPoint(browser->width() - 20, browser->height() - 20));
        QTRY_VERIFY_WITH_TIMEOUT(status.isHidden(), LoadTimeout);
    }
}

void TestWebBrowserAddresses::signInShowsTheAsciiFormAndTheRealmAsText()
{
    auto window = OpenWindow();
    QString site;
    QString realm;
    Qt::TextFormat siteFormat = Qt::AutoText;
    Qt::TextFormat realmFormat = Qt::AutoText;
    TDialogWatcher<TfrmSignIn> watcher(
        [&](TfrmSignIn &dialog) {
            const auto &ui = dialog.Controls();
            site = ui.lblSite->text();
            realm = ui.lblRealm->text();
            siteFormat = ui.lblSite->textFormat();
            realmFormat = ui.lblRealm->textFormat();
        },
        [](TfrmSignIn &dialog) { return dialog.Controls().btnCancel; });
    window->NavigateToAddress(u"http://"_s + Lookalike + u"/private"_s);
    QVERIFY(WaitForLoad(window->Controls().WebBrowser, u"Sign-in needed"_s));
    QCOMPARE(watcher.Shown, 1);
    QCOMPARE(site, u"The site http://"_s + LookalikeAce + u" asks you to sign in."_s);
    QCOMPARE(realm, u"Realm: <b>Tamberly</b> staff &amp; [*]"_s);
    QCOMPARE(siteFormat, Qt::PlainText);
    QCOMPARE(realmFormat, Qt::PlainText);
}

void TestWebBrowserAddresses::signInDialogText_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<QString>("text");
    QTest::newRow("site") << u"https://"_s + Lookalike + u":8443"_s << false
                          << u"The site https://"_s + LookalikeAce +
                                 u":8443 asks you to sign in."_s;
    QTest::newRow("site with a user")
        << u"http://anna:secret@"_s + Lookalike << false
        << u"The site http://"_s + LookalikeAce + u" asks you to sign in."_s;
    QTest::newRow("proxy") << Lookalike + u":3128"_s << true
                           << u"The proxy "_s + LookalikeAce + u":3128 asks you to sign in."_s;
    QTest::newRow("proxy by number")
        << u"127.0.0.1:3128"_s << true << u"The proxy 127.0.0.1:3128 asks you to sign in."_s;
    QTest::newRow("proxy by name only")
        << u"proxy.test"_s << true << u"The proxy proxy.test asks you to sign in."_s;
}

void TestWebBrowserAddresses::signInDialogText()
{
    QFETCH(QString, site);
    QFETCH(bool, proxy);
    QFETCH(QString, text);
    const TfrmSignIn dialog({site, u"<i>realm</i>"_s, proxy});
    QCOMPARE(dialog.Controls().lblSite->text(), text);
    QCOMPARE(dialog.Controls().lblRealm->text(), u"Realm: <i>realm</i>"_s);
}

void TestWebBrowserAddresses::permissionShowsTheAsciiForm()
{
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(u"http://"_s + Lookalike + u"/ask"_s);
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    QString question;
    Qt::TextFormat format = Qt::AutoText;
    TDialogWatcher<TfrmPermission> watcher(
        [&](TfrmPermission &dialog) {
            question = dialog.Controls().lblQuestion->text();
            format = dialog.Controls().lblQuestion->textFormat();
        },
        [](TfrmPermission &dialog) { return dialog.Controls().btnBlock; });
    const QString answer =
        AskByClick(browser, u"document.onpointerlockchange = () => done('granted'); "
                            u"document.onpointerlockerror = () => done('NotAllowedError'); "
                            u"document.getElementById('box').requestPointerLock();"_s);
    QCOMPARE(answer, u"NotAllowedError"_s);
    QCOMPARE(watcher.Shown, 1);
    QCOMPARE(question, u"http://"_s + LookalikeAce + u" wants to take over your mouse pointer."_s);
    QCOMPARE(format, Qt::PlainText);
}

void TestWebBrowserAddresses::permissionDialogText()
{
    const TfrmPermission dialog(QUrl(u"https://anna:secret@"_s + Lookalike + u":8443/where?x=1"_s),
                                QWebEnginePage::Geolocation);
    QCOMPARE(dialog.Controls().lblQuestion->text(),
             u"https://"_s + LookalikeAce + u":8443 wants to know your location."_s);
}

void TestWebBrowserAddresses::crashNoticeShowsTheAsciiForm()
{
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(u"http://anna:secret@"_s + Lookalike + u"/victim?<i>x</i>"_s);
    QVERIFY(WaitForLoad(browser, u"Victim"_s));
    QSignalSpy died(browser, &QWebEngineView::renderProcessTerminated);
    QCOMPARE(::kill(pid_t(browser->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(died.size(), 1, LoadTimeout);
    QVERIFY(WaitForLoad(browser, u"This page stopped working"_s));

    const QString shown = browser->LocationURL();
    QVERIFY2(shown.startsWith(u"http://"_s + LookalikeAce + u"/victim?"_s), qPrintable(shown));
    QCOMPARE(window->Controls().cmbAdres->currentText(), shown);
    const QString notice = Evaluate(browser->page(), u"document.body.innerText"_s).toString();
    QVERIFY2(notice.contains(u"Something went wrong while showing "_s + shown), qPrintable(notice));
    QVERIFY2(!notice.contains(Lookalike) && !notice.contains(u"anna"_s), qPrintable(notice));
    // The address's own brackets are text, not markup.
    QVERIFY(Evaluate(browser->page(), u"document.querySelector('i') === null"_s).toBool());
}

void TestWebBrowserAddresses::devToolsCaptionShowsTheTitleLiterally()
{
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    Evaluate(browser->page(), u"document.title = '<b>Page</b> [*]'"_s);
    QVERIFY(WaitForLoad(browser, u"<b>Page</b> [*]"_s));
    browser->Tools()->ShowDevTools();
    TfrmDevTools *tools = browser->Tools()->DevTools();
    QVERIFY(tools);
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    QCOMPARE(tools->windowHandle()->title(), u"Developer tools - <b>Page</b> [*]"_s);
    tools->close();
}

void TestWebBrowserAddresses::typedScriptAddressIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("goTo"); // else Enter
    const QString script = u"javascript:document.title='Run'"_s;
    QTest::newRow("Enter") << script << false;
    QTest::newRow("Go To") << script << true;
    QTest::newRow("letter case") << u"JavaScript:document.title='Run'"_s << false;
    QTest::newRow("blanks around") << u"  \t"_s + script + u"  "_s << false;
    QTest::newRow("control characters before") << u"\u0001\u001f "_s + script << false;
    QTest::newRow("a tab inside") << u"java\tscript:document.title='Run'"_s << true;
}

void TestWebBrowserAddresses::typedScriptAddressIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, goTo);
    QVERIFY(testfiles::WriteFile(m_fixture.HistoryPath(), "http://alpha.test/one\r\n"));
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    TWebBrowser *browser = ui.WebBrowser;
    const QByteArray history = testfiles::ReadFile(m_fixture.HistoryPath());
    QVERIFY(history.contains("www.tamberly.test")); // start-up recorded the start page
    const int entries = ui.cmbAdres->count();

    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    ui.cmbAdres->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(ui.cmbAdres->hasFocus());
    ui.cmbAdres->setEditText(typed);
    if (goTo)
        QTest::mouseClick(ui.btnOpenen, Qt::LeftButton);
    else
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Shown().size(), 1, LoadTimeout);
    const enginetest::TShownMessage shown = answerer.Shown().constFirst();
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.title, u"Tamberly Preview Browser"_s);
    QVERIFY2(shown.text.contains(u"javascript:"_s), qPrintable(shown.text));

    // A round trip through the page, after which a script that was run would have set it.
    QCOMPARE(Evaluate(browser->page(), u"document.title"_s).toString(), u"Start"_s);
    QTest::qWait(200);
    QCOMPARE(Evaluate(browser->page(), u"document.title"_s).toString(), u"Start"_s);
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + Start"_s);
    QCOMPARE(testfiles::ReadFile(m_fixture.HistoryPath()), history);
    QCOMPARE(ui.cmbAdres->count(), entries);
    QCOMPARE(answerer.Shown().size(), 1);
}

void TestWebBrowserAddresses::controlRefusesScriptAddressesOnly_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("javascript:") << u"javascript:document.title='Run'"_s << true;
    QTest::newRow("JAVASCRIPT:") << u"JAVASCRIPT:document.title='Run'"_s << true;
    QTest::newRow("line break inside") << u"javas\ncript:document.title='Run'"_s << true;
    QTest::newRow("control characters before") << u"\u0000\u0008javascript:1"_s << true;
    QTest::newRow("blank") << u"  "_s << false;
    QTest::newRow("http") << m_fixture.Local(u"/idn"_s) << false;
    QTest::newRow("no scheme") << u"alpha.test/idn"_s << false;
    QTest::newRow("a path that names the scheme") << u"alpha.test/javascript:1"_s << false;
    QTest::newRow("data:") << u"data:text/html,<title>Data</title>"_s << false;
}

void TestWebBrowserAddresses::controlRefusesScriptAddressesOnly()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);
    TWebBrowser browser;
    // Without a page nothing could run: the refusal is the same.
    if (refused)
        QVERIFY_THROWS_EXCEPTION(toolkit::EFailure, browser.Navigate(address));
    m_fixture.Profile->Attach(browser);
    browser.resize(400, 300);
    browser.show();
    browser.Navigate(m_fixture.Local(u"/"_s));
    QVERIFY(WaitForLoad(&browser, u"Start"_s));
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(toolkit::EFailure, browser.Navigate(address));
        QCOMPARE(Evaluate(browser.page(), u"document.title"_s).toString(), u"Start"_s);
    } else {
        browser.Navigate(address);
    }
}

void TestWebBrowserAddresses::localPageShowsWhatIsBesideItButReadsNoFile()
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    QVERIFY(folder.isValid() && elsewhere.isValid());
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(folder.filePath(u"picture.png"_s)));
    QVERIFY(testfiles::WriteFile(folder.filePath(u"style.css"_s), "body { color: rgb(1, 2, 3); }"));
    QVERIFY(testfiles::WriteFile(folder.filePath(u"script.js"_s), "window.scriptRan = true;"));
    QVERIFY(testfiles::WriteFile(
        folder.filePath(u"worker.js"_s),
        "fetch('secret.txt').then(r => r.text())"
        ".then(t => postMessage(t), e => postMessage('refused: ' + e.name));"));
    QVERIFY(testfiles::WriteFile(folder.filePath(u"secret.txt"_s), "beside"));
    QVERIFY(testfiles::WriteFile(elsewhere.filePath(u"secret.txt"_s), "elsewhere"));
    QVERIFY(testfiles::WriteFile(elsewhere.filePath(u"secret.html"_s), Page("Secret")));
    QVERIFY(testfiles::WriteFile(
        folder.filePath(u"page.html"_s),
        "<!doctype html><html><head><title>Local</title><link rel=\"stylesheet\" "
        "href=\"style.css\"><script src=\"script.js\"></script></head><body>"
        "<img id=\"picture\" src=\"picture.png\">"
        "<a id=\"blank\" href=\"#\" onclick=\"window.blank = window.open('about:blank'); "
        "return false;\">blank</a> <a id=\"made\" href=\"#\" onclick=\"window.made = "
        "window.open(URL.createObjectURL(new Blob(['<p>made'], {type: 'text/html'}))); return "
        "false;\">made</a> <a id=\"network\" href=\"#\" onclick=\"window.opened = "
        "window.open(document.body.dataset.network); return false;\">network</a></body></html>"));

    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    const QUrl page = QUrl::fromLocalFile(folder.filePath(u"page.html"_s));
    window->NavigateToAddress(page.toString());
    QVERIFY(WaitForLoad(browser, u"Local"_s));
    QWebEnginePage *shown = browser->page();

    // What is beside the page shows.
    QTRY_VERIFY_WITH_TIMEOUT(
        Evaluate(shown, u"document.getElementById('picture').complete"_s).toBool(), LoadTimeout);
    QCOMPARE(Evaluate(shown, u"document.getElementById('picture').naturalWidth"_s).toInt(), 7);
    QCOMPARE(Evaluate(shown, u"getComputedStyle(document.body).color"_s).toString(),
             u"rgb(1, 2, 3)"_s);
    QCOMPARE(Evaluate(shown, u"window.scriptRan === true"_s).toBool(), true);

    // No other file can be read, beside it or elsewhere: by fetch or XMLHttpRequest, from the
    // page or its worker, nor through a frame or an object showing it, nor from a window the
    // page opens, nor by a shared worker.
    const QString other = QUrl::fromLocalFile(elsewhere.filePath(u"secret.txt"_s)).toString();
    const QString otherPage = QUrl::fromLocalFile(elsewhere.filePath(u"secret.html"_s)).toString();
    QCOMPARE(Settled(shown, u"fetch('secret.txt').then(r => r.text())"_s), u"refused: TypeError"_s);
    QCOMPARE(Settled(shown, u"fetch('"_s + other + u"').then(r => r.text())"_s),
             u"refused: TypeError"_s);
    QCOMPARE(Settled(shown, u"new Promise((ok, no) => { const x = new XMLHttpRequest(); "
                            u"x.open('GET', 'secret.txt'); x.onload = () => ok(x.responseText); "
                            u"x.onerror = () => no('error'); x.send(); })"_s),
             u"refused: error"_s);
    QCOMPARE(Settled(shown, u"new Promise(ok => { new Worker('worker.js').onmessage = "
                            u"e => ok(e.data); })"_s),
             u"refused: TypeError"_s);
    for (const QString &tag : {u"iframe"_s, u"object"_s}) {
        for (const QString &file : {other, otherPage}) {
            const QString read =
                Settled(shown, u"new Promise(ok => { const f = document.createElement('"_s + tag +
                                   u"'); f.onload = f.onerror = () => { const d = "
                                   u"f.contentDocument; ok(d && d.body ? d.body.innerText : "
                                   u"'nothing'); }; f."_s +
                                   (tag == u"iframe"_s ? u"src"_s : u"data"_s) + u" = '"_s + file +
                                   u"'; document.body.appendChild(f); })"_s);
            QVERIFY2(!read.contains(u"elsewhere"_s) && !read.contains(u"Secret"_s),
                     qPrintable(tag + u": "_s + read));
        }
    }
    QCOMPARE(Evaluate(shown, u"typeof SharedWorker"_s).toString(), u"undefined"_s);

    // A window it opens: none for a blank or script-made page, which would share its origin;
    // one for a page on the network, which then shows no file, nor a blank page.
    const auto popups = [&] { return enginetest::Popups(window.get()); };
    Evaluate(shown, u"document.body.dataset.network = '"_s + m_fixture.Local(u"/"_s) + u"'"_s);
    QVERIFY(ClickElement(browser, u"#blank"_s));
    QVERIFY(ClickElement(browser, u"#made"_s));
    QVERIFY(ClickElement(browser, u"#network"_s));
    QVERIFY(WaitUntil([&] { return popups().size() == 1; }));
    TWebBrowser *opened = popups().constFirst()->Browser();
    QVERIFY(WaitForLoad(opened, u"Start"_s));
    QCOMPARE(Evaluate(shown, u"window.blank.closed"_s).toBool(), true);
    QSignalSpy addresses(opened->page(), &QWebEnginePage::urlChanged);
    Evaluate(shown, u"window.opened.location = '"_s + otherPage + u"'"_s);
    // Then a page on the network, to know the file was dealt with.
    Evaluate(opened->page(), u"setTimeout(() => location = '/idn', 500)"_s);
    QVERIFY(WaitForLoad(opened, u"IDN"_s));
    for (const QList<QVariant> &changed : std::as_const(addresses)) {
        const QUrl url = changed.constFirst().toUrl();
        QVERIFY2(TWebBrowser::IsNetworkAddress(url), qPrintable(url.toString()));
    }
    // Made blank by the page, so of its origin, it would outlive the page going to another
    // file and read that; it goes with the page.
    Evaluate(shown, u"window.opened.location = 'about:blank'"_s);
    QTRY_COMPARE_WITH_TIMEOUT(opened->page()->url(), QUrl(u"about:blank"_s), LoadTimeout);
    Evaluate(opened->page(), u"opener.location = '"_s + otherPage + u"'"_s);
    QVERIFY(WaitForLoad(browser, u"Secret"_s));
    QTRY_COMPARE(popups().size(), 0);

    // Pages on the network fetch as before.
    window->NavigateToAddress(m_fixture.Local(u"/"_s));
    QVERIFY(WaitForLoad(browser, u"Start"_s));
    QCOMPARE(Settled(browser->page(), u"fetch('/idn').then(r => r.text())"_s),
             QString::fromUtf8(Page("IDN")));
}

void TestWebBrowserAddresses::localPageLoadsNoFileOutsideItsFolder_data()
{
    // What the page tries, with FILE for the file it tries it on; what it gets.
    QTest::addColumn<QString>("attempt");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    const QString canvas = u"pixels('FILE')"_s;
    const QString json = u"json('FILE')"_s;
    const QString script = u"scriptError('FILE')"_s;
    const QString sheet = u"rules('FILE')"_s;
    // Elsewhere: nothing of it is loaded, so nothing of it can be read.
    QTest::newRow("picture elsewhere on a canvas")
        << canvas << u"elsewhere/red.png"_s << u"not loaded"_s;
    QTest::newRow("JSON file elsewhere imported")
        << json << u"elsewhere/secret.json"_s << u"refused: TypeError"_s;
    QTest::newRow("text file elsewhere run as a script")
        << script << u"elsewhere/hostname"_s << u"not loaded"_s;
    QTest::newRow("style sheet elsewhere") << sheet << u"elsewhere/style.css"_s << u"not loaded"_s;
    QTest::newRow("picture in the folder above") << canvas << u"red.png"_s << u"not loaded"_s;
    QTest::newRow("link beside the page to a file elsewhere")
        << canvas << u"page/link.png"_s << u"not loaded"_s;
    QTest::newRow("hidden file beside the page")
        << script << u"page/.hostname"_s << u"not loaded"_s;
    QTest::newRow("file in a hidden folder below the page")
        << canvas << u"page/.cache/red.png"_s << u"not loaded"_s;
    // Beside the page and below it: shown, and the page's own.
    QTest::newRow("picture beside the page") << canvas << u"page/red.png"_s << u"read"_s;
    QTest::newRow("picture in a folder below the page")
        << canvas << u"page/page_files/red.png"_s << u"read"_s;
}

void TestWebBrowserAddresses::localPageLoadsNoFileOutsideItsFolder()
{
    QFETCH(QString, attempt);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir top(root.path());
    for (const QString &folder :
         {u"elsewhere"_s, u"page"_s, u"page/.cache"_s, u"page/page_files"_s})
        QVERIFY(top.mkpath(folder));
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const QString &at :
         {u"red.png"_s, u"elsewhere/red.png"_s, u"page/red.png"_s, u"page/.cache/red.png"_s,
          u"page/page_files/red.png"_s, u"page/picture.png"_s})
        QVERIFY(picture.save(top.filePath(at)));
    QVERIFY(QFile::link(top.filePath(u"elsewhere/red.png"_s), top.filePath(u"page/link.png"_s)));
    QVERIFY(testfiles::WriteFile(top.filePath(u"elsewhere/secret.json"_s), "{\"a\": \"secret\"}"));
    QVERIFY(testfiles::WriteFile(top.filePath(u"elsewhere/hostname"_s), "secretword\n"));
    QVERIFY(testfiles::WriteFile(top.filePath(u"page/.hostname"_s), "secretword\n"));
    QVERIFY(testfiles::WriteFile(top.filePath(u"elsewhere/style.css"_s), "p { color: red; }"));
    // Each way reports what it read, "not loaded" when the file did not load at all.
    QVERIFY(testfiles::WriteFile(
        top.filePath(u"page/page.html"_s),
        "<!doctype html><html><head><title>Local</title><script>"
        "function pixels(src) { return new Promise(ok => { const i = new Image(); "
        "i.onload = () => { const c = document.createElement('canvas'); "
        "c.getContext('2d').drawImage(i, 0, 0); try { c.getContext('2d').getImageData(0, 0, 1, "
        "1); ok('read'); } catch (e) { ok('tainted'); } }; i.onerror = () => ok('not loaded'); "
        "i.src = src; }); }"
        "function json(src) { return import(src, {assert: {type: 'json'}}).then(m => "
        "'read: ' + m.default.a); }"
        "function scriptError(src) { return new Promise(ok => { window.onerror = m => { "
        "ok(m.includes('secretword') ? 'read' : 'muted: ' + m); return true; }; const s = "
        "document.createElement('script'); s.onerror = () => ok('not loaded'); s.onload = () => "
        "setTimeout(() => ok('ran'), 500); s.src = src; document.head.appendChild(s); }); }"
        "function rules(src) { return new Promise(ok => { const l = document.createElement("
        "'link'); l.rel = 'stylesheet'; l.onload = () => { try { ok('read: ' + "
        "l.sheet.cssRules.length); } catch (e) { ok('unreadable'); } }; l.onerror = () => "
        "ok('not loaded'); l.href = src; document.head.appendChild(l); }); }"
        "</script></head><body><img id=\"picture\" src=\"picture.png\"></body></html>"));

    TWebBrowser browser;
    m_fixture.Profile->Attach(browser);
    browser.resize(400, 300);
    browser.show();
    browser.Navigate(QUrl::fromLocalFile(top.filePath(u"page/page.html"_s)).toString());
    QVERIFY(WaitForLoad(&browser, u"Local"_s));
    // The picture beside it shows, whatever the page tries.
    QTRY_VERIFY_WITH_TIMEOUT(
        Evaluate(browser.page(), u"document.getElementById('picture').complete"_s).toBool(),
        LoadTimeout);
    QCOMPARE(Evaluate(browser.page(), u"document.getElementById('picture').naturalWidth"_s).toInt(),
             7);
    const QString url = QUrl::fromLocalFile(top.filePath(file)).toString();
    QCOMPARE(Settled(browser.page(), QString(attempt).replace(u"FILE"_s, url)), expected);
}

void TestWebBrowserAddresses::localPdfIsShown()
{
    // The engine's viewer reads the file it shows by itself.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"local.pdf"_s);
    {
        QPdfWriter pdf(path);
        QPainter painter(&pdf);
        painter.drawText(100, 100, u"Tamberly"_s);
    }
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(QUrl::fromLocalFile(path).toString());
    QTRY_COMPARE_WITH_TIMEOUT(
        Evaluate(browser->page(), u"(document.querySelector('embed') || {}).type || ''"_s)
            .toString(),
        u"application/pdf"_s, LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().endsWith(u"local.pdf"_s), LoadTimeout);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserAddresses)
#include "tst_webbrowser_addresses.moc"
