// New windows a page opens: the control shows them in popup windows of its own.

#include "ui_unKelmPreviewBrowser.h"
#include "ui_unPopupWindow.h"
#include "unControlFixture.h"
#include "unPageDialogs.h"
#include "unPopupWindow.h"
#include "unWebBrowser.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;
using enginetest::ClickElement;
using enginetest::Evaluate;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::Popups;
using enginetest::WaitForLoad;
using enginetest::WaitUntil;

namespace {

// Buttons big enough to hit, one under the other.
QByteArray Opener()
{
    const auto button = [](const QByteArray &id, const QByteArray &features) -> QByteArray {
        return "<button id=\"" + id +
               "\" style=\"display:block;width:300px;height:40px;margin:4px\" "
               "onclick=\"window.open('/popup', '', '" +
               features + "')\">" + id + "</button>";
    };
    return "<!doctype html><html><head><title>Opener</title></head><body>"
           "<a id=\"blank\" style=\"display:block;width:300px;height:40px;margin:4px\" "
           "href=\"/target\" target=\"_blank\">target blank</a>" +
           button("open", "") + button("sized", "left=40,top=50,width=320,height=240") +
           button("sizeonly", "width=330,height=250") +
           button("huge", "left=3000,top=3000,width=3000,height=3000") + "</body></html>";
}

} // namespace

class TestWebBrowserWindows final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickOpensAPopup_data();
    void clickOpensAPopup();
    void scriptWithoutAClickIsBlocked();
    void contextMenuOpensLinkInNewWindow();
    void sizeAndPositionRequests_data();
    void sizeAndPositionRequests();
    void popupOpensFurtherPopupsAndCloses();
    void popupsGoBeforeTheProfile();
    void popupClosedUnderItsDialog_data();
    void popupClosedUnderItsDialog();
    void blankWindowFilledByItsOpener_data();
    void blankWindowFilledByItsOpener();
    void openerClosedUnderItsPopupsDialog_data();
    void openerClosedUnderItsPopupsDialog();

private:
    // The window with the opener page loaded.
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenOpener();
    TfrmPopup *WaitForPopup(const QWidget *owner, int count = 1);

    enginetest::TWindowFixture m_fixture;
    TTestServer &m_server = m_fixture.Server;
};

void TestWebBrowserWindows::initTestCase()
{
    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    m_server.setPage(u"/opener"_s, Opener());
    m_server.setPage(u"/target"_s, Page("Target"));
    m_server.setPage(u"/popup"_s,
                     "<!doctype html><html><head><title>Popup</title></head><body>"
                     "<button id=\"open\" style=\"display:block;width:300px;height:40px\" "
                     "onclick=\"window.open('/target')\">open</button></body></html>");
    // Opens the page named after '#' in a new window that it keeps a hold of.
    m_server.setPage(u"/holder"_s,
                     "<!doctype html><html><head><title>Holder</title></head><body>"
                     "<button id=\"open\" style=\"display:block;width:300px;height:40px\" "
                     "onclick=\"window.held = window.open(location.hash.slice(1))\">open</button>"
                     "</body></html>");
    m_server.setPage(u"/ask"_s, enginetest::AskingPage("Ask"));
    m_server.setPage(u"/print"_s, Page("Print", "onload = () => window.print();"));
    m_server.setPage(
        u"/locate"_s,
        Page("Locate", "navigator.geolocation.getCurrentPosition(() => {}, () => {});"));
    m_server.route(u"/private"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page(Page("Sign-in needed"));
        response.status = 401;
        response.setHeader("WWW-Authenticate", "Basic realm=\"Tamberly staff\"");
        return response;
    });
}

void TestWebBrowserWindows::init()
{
    enginetest::FailOnConnectWarnings();
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestWebBrowserWindows::cleanup()
{
    m_fixture.LeaveFolder();
}

std::unique_ptr<TfrmKelmPreviewBrowser> TestWebBrowserWindows::OpenOpener()
{
    auto window = m_fixture.OpenWindowOnStartPage();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(m_fixture.Local(u"/opener"_s));
    if (!WaitForLoad(browser, u"Opener"_s))
        qWarning("opener did not load");
    return window;
}

TfrmPopup *TestWebBrowserWindows::WaitForPopup(const QWidget *owner, int count)
{
    if (!WaitUntil([&] {
            return Popups(owner).size() == count && Popups(owner).constLast()->isVisible();
        }))
        return nullptr;
    return Popups(owner).constLast();
}

void TestWebBrowserWindows::clickOpensAPopup_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("link with target=_blank") << u"#blank"_s << u"/target"_s << u"Target"_s;
    QTest::newRow("window.open") << u"#open"_s << u"/popup"_s << u"Popup"_s;
}

void TestWebBrowserWindows::clickOpensAPopup()
{
    QFETCH(QString, element);
    QFETCH(QString, path);
    QFETCH(QString, title);
    auto window = OpenOpener();
    TWebBrowser *opener = window->Controls().WebBrowser;

    QVERIFY(ClickElement(opener, element));
    TfrmPopup *popup = WaitForPopup(window.get());
    QVERIFY(popup);
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), title, LoadTimeout);
    QCOMPARE(popup->Controls().edtAddress->text(), m_fixture.Local(path));

    QVERIFY(popup->isWindow());
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->parentWidget(), window.get());
    QVERIFY(popup->Controls().edtAddress->isReadOnly());
    QCOMPARE(popup->Browser()->page()->profile(), m_fixture.Profile->Engine());
    // The opener stays where it was.
    QCOMPARE(opener->title(), u"Opener"_s);
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + Opener"_s);

    // The caption keeps following the page.
    Evaluate(popup->Browser()->page(), u"document.title = 'Renamed'"_s);
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), u"Renamed"_s, LoadTimeout);
}

void TestWebBrowserWindows::scriptWithoutAClickIsBlocked()
{
    auto window = OpenOpener();
    TWebBrowser *opener = window->Controls().WebBrowser;
    int asked = 0;
    const QObject counting;
    connect(opener->page(), &QWebEnginePage::newWindowRequested, &counting, [&] { ++asked; });
    QCOMPARE(Evaluate(opener->page(), u"String(window.open('/popup'))"_s).toString(), u"null"_s);
    Evaluate(opener->page(), u"document.getElementById('blank').click()"_s);
    // A round trip through the page: anything the engine opened would have been asked for.
    QCOMPARE(Evaluate(opener->page(), u"1 + 1"_s).toInt(), 2);
    QCOMPARE(Popups(window.get()).size(), 0);
    QCOMPARE(m_server.requestCount(u"/popup"_s), 0);
    QCOMPARE(m_server.requestCount(u"/target"_s), 0);

    // A real click still opens a window, and only its own: a blocked one merely late would
    // have been asked for before it.
    QVERIFY(ClickElement(opener, u"#open"_s));
    TfrmPopup *popup = WaitForPopup(window.get());
    QVERIFY(popup);
    QVERIFY(WaitForLoad(popup->Browser(), u"Popup"_s));
    QCOMPARE(asked, 1);
    QCOMPARE(Popups(window.get()).size(), 1);
    QCOMPARE(m_server.requestCount(u"/popup"_s), 1);
    QCOMPARE(m_server.requestCount(u"/target"_s), 0);
}

void TestWebBrowserWindows::contextMenuOpensLinkInNewWindow()
{
    auto window = OpenOpener();
    TWebBrowser *opener = window->Controls().WebBrowser;
    QVERIFY(ClickElement(opener, u"#blank"_s, Qt::RightButton));
    QTRY_VERIFY_WITH_TIMEOUT(opener->lastContextMenuRequest() &&
                                 opener->lastContextMenuRequest()->linkUrl().path() == u"/target",
                             LoadTimeout);
    // Whatever menu the control shows, its "open link in new window" is this action.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget))
            menu->close();
    }
    opener->pageAction(QWebEnginePage::OpenLinkInNewWindow)->trigger();

    TfrmPopup *popup = WaitForPopup(window.get());
    QVERIFY(popup);
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), u"Target"_s, LoadTimeout);
    QCOMPARE(opener->title(), u"Opener"_s);
}

void TestWebBrowserWindows::sizeAndPositionRequests_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QSize>("size");      // empty: whatever fits the screen
    QTest::addColumn<QPoint>("position"); // null: anywhere on the screen
    QTest::newRow("fits the screen") << u"#sized"_s << QSize(320, 240) << QPoint(40, 50);
    QTest::newRow("size only") << u"#sizeonly"_s << QSize(330, 250) << QPoint();
    QTest::newRow("larger than the screen") << u"#huge"_s << QSize() << QPoint();
}

void TestWebBrowserWindows::sizeAndPositionRequests()
{
    QFETCH(QString, element);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    auto window = OpenOpener();
    QVERIFY(ClickElement(window->Controls().WebBrowser, element));
    TfrmPopup *popup = WaitForPopup(window.get());
    QVERIFY(popup);
    QVERIFY(WaitForLoad(popup->Browser(), u"Popup"_s));

    const QRect screen = popup->screen()->availableGeometry();
    QVERIFY2(screen.contains(popup->frameGeometry()), qPrintable(u"%1,%2 %3x%4"_s.arg(popup->x())
                                                                     .arg(popup->y())
                                                                     .arg(popup->width())
                                                                     .arg(popup->height())));
    if (!size.isEmpty())
        QCOMPARE(popup->Browser()->size(), size);
    if (!position.isNull())
        QCOMPARE(popup->pos(), position);

    // The page resizes and moves its window later too.
    Evaluate(popup->Browser()->page(), u"window.resizeTo(300, 200); window.moveTo(10, 20)"_s);
    QTRY_COMPARE_WITH_TIMEOUT(popup->pos(), QPoint(10, 20), LoadTimeout);
    QVERIFY(screen.contains(popup->frameGeometry()));
}

void TestWebBrowserWindows::popupOpensFurtherPopupsAndCloses()
{
    auto window = OpenOpener();
    QVERIFY(ClickElement(window->Controls().WebBrowser, u"#open"_s));
    QPointer<TfrmPopup> first = WaitForPopup(window.get());
    QVERIFY(first);
    QVERIFY(WaitForLoad(first->Browser(), u"Popup"_s));

    QVERIFY(ClickElement(first->Browser(), u"#open"_s));
    QPointer<TfrmPopup> second = WaitForPopup(window.get(), 2);
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(second->windowTitle(), u"Target"_s, LoadTimeout);
    QVERIFY(second->isWindow());
    QCOMPARE(second->Browser()->page()->profile(), m_fixture.Profile->Engine());

    // window.close() from the page closes its own window, and only that: the window it
    // opened stays, as in every browser.
    Evaluate(first->Browser()->page(), u"window.close()"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!first, LoadTimeout);
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QCOMPARE(Evaluate(second->Browser()->page(), u"document.title"_s).toString(), u"Target"_s);
    // The person closes it; a page that asks nothing goes at once.
    second->close();
    QTRY_VERIFY_WITH_TIMEOUT(!second, LoadTimeout);
    QCOMPARE(window->Controls().WebBrowser->title(), u"Opener"_s);
}

void TestWebBrowserWindows::popupsGoBeforeTheProfile()
{
    // The popups a window came to own must not outlive the profile: the profile is made
    // before the window and goes after it.
    auto profile = std::make_unique<TBrowserProfile>(TBrowserProfile::TStorage::OffTheRecord);
    auto host = std::make_unique<QWidget>();
    auto *browser = new TWebBrowser(host.get());
    browser->resize(640, 400);
    profile->Attach(*browser);
    host->show();
    browser->Navigate(m_fixture.Local(u"/opener"_s));
    QVERIFY(WaitForLoad(browser, u"Opener"_s));
    QVERIFY(ClickElement(browser, u"#open"_s));
    TfrmPopup *popup = WaitForPopup(host.get());
    QVERIFY(popup);
    QVERIFY(WaitForLoad(popup->Browser(), u"Popup"_s));

    QTest::failOnWarning(QRegularExpression(u"still not deleted"_s));
    host.reset();
    profile.reset();
}

void TestWebBrowserWindows::popupClosedUnderItsDialog_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("dialogClass");
    // The engine waits for a sign-in to be answered, the page with it: only the window can
    // be closed from outside then.
    QTest::addColumn<bool>("byOpener");
    QTest::newRow("window.print()") << u"/print"_s << QByteArray("QPrintDialog") << true;
    QTest::newRow("permission") << u"/locate"_s << QByteArray("TfrmPermission") << true;
    QTest::newRow("sign-in") << u"/private"_s << QByteArray("TfrmSignIn") << false;
}

void TestWebBrowserWindows::popupClosedUnderItsDialog()
{
    // The control's own dialogs, each running its event loop while the window of the page
    // that asked is closed: the window goes, and the dialog with it.
    QFETCH(QString, path);
    QFETCH(QByteArray, dialogClass);
    QFETCH(bool, byOpener);
    auto window = m_fixture.OpenWindow();
    TWebBrowser *opener = window->Controls().WebBrowser;
    window->NavigateToAddress(m_fixture.Local(u"/holder#"_s + path));
    QVERIFY(WaitForLoad(opener, u"Holder"_s));

    const auto openDialog = [&]() -> QWidget * {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits(dialogClass.constData()) && widget->isVisible())
                return widget;
        }
        return nullptr;
    };
    // The dialog is looked for from its own event loop, which may start before a wait for
    // the popup would return.
    bool shown = false;
    bool ofThePopup = false;
    QPointer<QWidget> dialog;
    QPointer<TfrmPopup> popup;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (shown || !(dialog = openDialog()))
            return;
        shown = true;
        popup = qobject_cast<TfrmPopup *>(dialog->parentWidget());
        ofThePopup = popup != nullptr;
        if (byOpener)
            opener->page()->runJavaScript(u"window.held.close()"_s);
        else if (popup)
            popup->close();
    });
    closer.start();

    QVERIFY(ClickElement(opener, u"#open"_s));
    QTRY_VERIFY_WITH_TIMEOUT(shown, LoadTimeout);
    QVERIFY(ofThePopup);
    QTRY_VERIFY_WITH_TIMEOUT(!popup && Popups(window.get()).isEmpty(), LoadTimeout);
    closer.stop();
    const bool outlived = dialog;
    if (dialog)
        dialog->close();
    QVERIFY2(!outlived, "the dialog stayed after its window went");
    // Still running, and the opener's page still answers.
    QCOMPARE(Evaluate(opener->page(), u"1 + 1"_s).toInt(), 2);
}

void TestWebBrowserWindows::blankWindowFilledByItsOpener_data()
{
    // How web applications fill a window they opened blank (speaker notes, print views).
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address"); // as the window shows it
    QTest::newRow("document.write")
        << u"w.document.write('<title>Notes</title><h1>Notes</h1>'); w.document.close()"_s
        << u"Notes"_s << QString();
    QTest::newRow("innerHTML") << u"w.document.body.innerHTML = '<h1>Notes</h1>'; "
                                  u"w.document.title = 'Notes'"_s
                               << u"Notes"_s << QString();
    QTest::newRow("location set later")
        << u"setTimeout(() => { w.location = '/target'; }, 200)"_s << u"Target"_s << u"/target"_s;
    QTest::newRow("postMessage") << u"w.onmessage = e => { w.document.title = e.data; }; "
                                    u"setTimeout(() => w.postMessage('Posted', '*'), 200)"_s
                                 << u"Posted"_s << QString();
    QTest::newRow("document.write, later")
        << u"setTimeout(() => { w.document.write('<title>Notes</title><h1>Notes</h1>'); "
           u"w.document.close(); }, 500)"_s
        << u"Notes"_s << QString();
}

void TestWebBrowserWindows::blankWindowFilledByItsOpener()
{
    QFETCH(QString, fill);
    QFETCH(QString, title);
    QFETCH(QString, address);
    auto window = OpenOpener();
    TWebBrowser *opener = window->Controls().WebBrowser;
    Evaluate(opener->page(), u"window.ask = () => { const w = window.open('about:blank', 'notes', "
                             u"'width=400,height=300'); "_s +
                                 fill +
                                 u" }; document.body.insertAdjacentHTML('afterbegin', '<button "
                                 u"id=\"fill\" style=\"display:block;width:300px;height:40px\" "
                                 u"onclick=\"window.ask()\">fill</button>'); true"_s);
    QVERIFY(ClickElement(opener, u"#fill"_s));
    QPointer<TfrmPopup> popup = WaitForPopup(window.get());
    QVERIFY(popup);
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), title, LoadTimeout);
    QCOMPARE(popup->Controls().edtAddress->text(),
             address.isEmpty() ? QString() : m_fixture.Local(address));
    // Both windows still answer, and the popup's page is what the opener wrote.
    QCOMPARE(Evaluate(popup->Browser()->page(), u"document.title"_s).toString(), title);
    QCOMPARE(Evaluate(opener->page(), u"1 + 1"_s).toInt(), 2);
    popup->close();
    QTRY_VERIFY_WITH_TIMEOUT(!popup, LoadTimeout);
}

void TestWebBrowserWindows::openerClosedUnderItsPopupsDialog_data()
{
    QTest::addColumn<QString>("path");   // what the second window shows
    QTest::addColumn<QString>("script"); // what its page then runs
    QTest::addColumn<QByteArray>("dialogClass");
    QTest::addColumn<bool>("byPage"); // the first window closed by its page, or the person
    const struct
    {
        const char *name;
        QString path;
        QString script;
        QByteArray dialogClass;
    } dialogs[] = {
        {"alert", u"/ask"_s, u"alert('still here?')"_s, "TfrmPageDialog"},
        {"confirm", u"/ask"_s, u"confirm('still here?')"_s, "TfrmPageDialog"},
        {"prompt", u"/ask"_s, u"prompt('still here?')"_s, "TfrmPageDialog"},
        // The person closes the second window, whose page asks whether to leave.
        {"leaving question", u"/ask"_s, u"leave"_s, "TfrmPageDialog"},
        {"print", u"/print"_s, QString(), "QPrintDialog"},
        {"sign-in", u"/private"_s, QString(), "TfrmSignIn"},
        // Location is asked for in secure contexts only.
        {"permission", u"https://other.test/locate"_s, QString(), "TfrmPermission"},
    };
    for (const auto &dialog : dialogs) {
        for (const bool byPage : {true, false}) {
            // A page's own dialog holds the script of every page in its process, the opener's
            // with it, and the engine holds its pages while a sign-in waits: only the person
            // can close the first window then.
            if (byPage &&
                (dialog.dialogClass == "TfrmPageDialog" || dialog.dialogClass == "TfrmSignIn"))
                continue;
            QTest::addRow("%s, closed by the %s", dialog.name, byPage ? "page" : "person")
                << dialog.path << dialog.script << dialog.dialogClass << byPage;
        }
    }
}

void TestWebBrowserWindows::openerClosedUnderItsPopupsDialog()
{
    // The main page opens A; A opens B on another site; B's page waits on a dialog; A goes
    // meanwhile. B and its dialog stay; B then closes as usual.
    QFETCH(QString, path);
    QFETCH(QString, script);
    QFETCH(QByteArray, dialogClass);
    QFETCH(bool, byPage);
    auto window = m_fixture.OpenWindow();
    TWebBrowser *main = window->Controls().WebBrowser;
    window->NavigateToAddress(m_fixture.Local(u"/holder#/holder"_s));
    QVERIFY(WaitForLoad(main, u"Holder"_s));
    QVERIFY(ClickElement(main, u"#open"_s));
    QPointer<TfrmPopup> first = WaitForPopup(window.get());
    QVERIFY(first);
    QVERIFY(WaitForLoad(first->Browser(), u"Holder"_s));
    const QString address = path.startsWith(u'/') ? u"http://other.test"_s + path : path;
    Evaluate(first->Browser()->page(), u"document.getElementById('open').onclick = () => "
                                       u"window.open('"_s +
                                           address + u"'); true"_s);

    const auto openDialog = [&]() -> QWidget * {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits(dialogClass.constData()) && widget->isVisible())
                return widget;
        }
        return nullptr;
    };
    // All from the dialog's own event loop, in which the test's waits run from then on: A is
    // closed; once it is gone, what stayed is noted and B closed by the person (a leaving
    // question answered instead, as it stands between the person and the close).
    QPointer<QWidget> dialog;
    QPointer<TfrmPopup> second;
    bool firstGone = false;
    bool stayed = false;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (!second && Popups(window.get()).size() == 2)
            second = Popups(window.get()).constLast();
        if (!dialog) {
            if (!(dialog = openDialog()))
                return;
            if (byPage)
                main->page()->runJavaScript(u"window.held.close()"_s);
            else if (first)
                first->close();
            return;
        }
        if (first || firstGone)
            return;
        firstGone = true;
        stayed = second && second->isVisible() && dialog && dialog->isVisible() &&
                 dialog->parentWidget() == second.data();
        if (script == u"leave")
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (second)
            second->close();
    });

    closer.start();
    QVERIFY(ClickElement(first->Browser(), u"#open"_s));
    QTRY_VERIFY_WITH_TIMEOUT(second || firstGone, LoadTimeout);
    if (!script.isEmpty() && !firstGone) {
        QVERIFY(second != first);
        QVERIFY(WaitForLoad(second->Browser(), u"Ask"_s));
        if (script == u"leave") {
            QCOMPARE(enginetest::AskByClick(second->Browser(),
                                            u"onbeforeunload = e => { e.preventDefault(); "
                                            u"e.returnValue = 'unsaved'; }; done('armed')"_s),
                     u"armed"_s);
            second->close();
        } else {
            second->Browser()->page()->runJavaScript(script);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(firstGone, LoadTimeout);
    QVERIFY2(stayed, "the second window or its dialog went with the first window");
    QTRY_VERIFY_WITH_TIMEOUT(!second, LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!openDialog(), LoadTimeout);
    QCOMPARE(Evaluate(main->page(), u"1 + 1"_s).toInt(), 2);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserWindows)
#include "tst_webbrowser_windows.moc"
