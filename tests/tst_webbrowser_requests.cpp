// What a page asks of the person through the control: signing in to a site, full screen,
// and alert(), confirm() and prompt().

#include "ui_unKelmPreviewBrowser.h"
#include "ui_unSignIn.h"
#include "unControlFixture.h"
#include "unPageClosing.h"
#include "unPageDialogs.h"
#include "unPermissions.h"
#include "unReaderView.h"
#include "unSignIn.h"
#include "unWebBrowser.h"

#include <QCheckBox>
#include <QComboBox>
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
using enginetest::TDialogWatcher;
using enginetest::TTestPrompts;
using enginetest::WaitForLoad;
using enginetest::WaitUntil;
using TKind = TPageQuestion::TKind;

// The data tables below keep these types in their columns, and a column holds its values as
// QVariants.
Q_DECLARE_METATYPE(QList<std::optional<TCredentials>>)
Q_DECLARE_METATYPE(TPageAnswer)
using TMakeDialog = std::function<QDialog *(QWidget *parent)>;
// A row holds a way to make its dialog and not the dialog itself, since the parent window exists
// only once the test runs.
Q_DECLARE_METATYPE(TMakeDialog)

namespace {

// The header value a browser sends for HTTP Basic: the name, a colon and the password, in Base64.
// The /private route compares the whole value, so only this pair gets in.
const QByteArray StaffAuthorization = "Basic " + QByteArray("anna:secret").toBase64();

// What the control's own sign-in dialog showed.
struct TShownSignIn
{
    // Filled in while the dialog is open, because it is gone by the time the test checks. The
    // defaults for the parent, modality and echo mode are values the test rejects, so a field left
    // unset cannot pass.
    QString site;
    QString realm;
    QWidget *parent = nullptr;
    bool modal = false;
    QLineEdit::EchoMode passwordEcho = QLineEdit::Normal;
};

// Signs in as a person would: types the name and password and clicks OK.
auto SignInAs(const QString &user, const QString &password)
{
    // The name and password are captured by value, as the function returned here runs later, when
    // the dialog appears, and the arguments may be gone by then.
    return [user, password](TfrmSignIn &dialog) {
        const auto &ui = dialog.Controls();
        // Read before the click on OK, which ends the dialog.
        const TShownSignIn shown{ui.lblSite->text(), ui.lblRealm->text(), dialog.parentWidget(),
                                 dialog.isModal(), ui.edtPassword->echoMode()};
        QTest::keyClicks(ui.edtUser, user);
        QTest::keyClicks(ui.edtPassword, password);
        QTest::mouseClick(ui.btnOk, Qt::LeftButton);
        return shown;
    };
}

// Loads the page again, which counts as another page.
[[nodiscard]] bool Reload(TWebBrowser *browser)
{
    // The spy has to be there before Refresh, and only a new loadFinished counts. Waiting for the
    // title would not do: the old page has the same one and would match at once.
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    browser->Refresh();
    return WaitUntil([&] { return loaded.size() == 1; });
}

// Each dialog of the page, as the person sees it, in turn to what the test does with it.
using TPageDialogWatcher = enginetest::TDialogWatcher<TfrmPageDialog, bool>;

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
    void pageDialogs_data();
    void pageDialogs();
    void pageInDialogsAgain_data();
    void pageInDialogsAgain();
    void stoppedPageIsAnsweredAtOnce();
    void leavingAStoppedPage();
    void realDialogStopsALoop();
    void windowClosesUnderAnAlertLoop();
    void stoppedUntilAnotherPage_data();
    void stoppedUntilAnotherPage();
    void stayingShowsThePageAddress();
    void closingAsksThePage_data();
    void closingAsksThePage();
    void dialogsAsAReaderMeetsThem_data();
    void dialogsAsAReaderMeetsThem();

private:
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow();
    // The window with the asking page loaded, from a site of its own.
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenAskingWindow();

    // Started once for the whole class, with a folder entered before and left after each test. The
    // tests open their own windows, so no page or stopped dialog of one window is met by the next.
    enginetest::TWindowFixture m_fixture;
    // A reference into m_fixture, which therefore has to be declared above it.
    TTestServer &m_server = m_fixture.Server;
};

void TestWebBrowserRequests::initTestCase()
{
    qRegisterMetaType<QList<std::optional<TCredentials>>>();
    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    // A request without the right header gets a 401 with a challenge, which makes the engine ask
    // for a name and password and send the request again. The 401 also carries a page, and that is
    // what the person sees after cancelling.
    m_server.route(u"/private"_s, [](const TTestRequest &request) {
        if (request.header("Authorization") == StaffAuthorization)
            return TTestResponse::page(Page("Welcome"));
        TTestResponse response = TTestResponse::page(Page("Sign-in needed"));
        response.status = 401;
        response.setHeader("WWW-Authenticate", "Basic realm=\"Tamberly staff\"");
        return response;
    });
    m_server.setPage(u"/ask"_s, AskingPage("Ask"));
    // Status 204 means there is nothing to show, so the engine ends the navigation and keeps the
    // page it has. One of the tests on stopped dialogs needs a navigation that leads nowhere.
    m_server.route(u"/204"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page({});
        response.status = 204;
        return response;
    });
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
    return m_fixture.OpenWindowOnStartPage();
}

std::unique_ptr<TfrmKelmPreviewBrowser> TestWebBrowserRequests::OpenAskingWindow()
{
    auto window = OpenWindow();
    window->NavigateToAddress(u"http://dialogs.test/ask"_s);
    // A failed load is only warned about, because QVERIFY cannot be used in a function that
    // returns a value. The caller finds out at its next check on the page.
    if (!WaitForLoad(window->Controls().WebBrowser, u"Ask"_s))
        qWarning("asking page did not load");
    return window;
}

void TestWebBrowserRequests::signIn_data()
{
    // Each row on a host of its own: the engine keeps a name and password that worked for
    // the rest of the run and sends them unasked.
    QTest::addColumn<QString>("host");
    // The answers are given in order, one for each time the control asks. When the list runs out,
    // the next question counts as cancelled, so an empty list cancels at once.
    QTest::addColumn<QList<std::optional<TCredentials>>>("answers");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("asked");
    const TCredentials right{u"anna"_s, u"secret"_s};
    const TCredentials wrong{u"anna"_s, u"guess"_s};
    QTest::newRow("right password")
        << u"right.test"_s << QList<std::optional<TCredentials>>{right} << u"Welcome"_s << 1;
    QTest::newRow("cancelled: the server's page")
        << u"cancelled.test"_s << QList<std::optional<TCredentials>>{} << u"Sign-in needed"_s << 1;
    // One answer but two questions: the first request gets a 401, the wrong password is sent and
    // gets another 401, and the second question finds the list empty. That makes 2 questions and 2
    // requests, with the server's 401 page left on show.
    QTest::newRow("wrong password, asked again, then cancelled")
        << u"wrong.test"_s << QList<std::optional<TCredentials>>{wrong} << u"Sign-in needed"_s << 2;
    // The first request, the wrong password and the right one make 3 requests for 2 questions.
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
    TTestPrompts prompts;
    prompts.SignInAnswers = answers;
    m_fixture.Profile->SetPrompts(&prompts);

    window->NavigateToAddress(u"http://"_s + host + u"/private"_s);
    // The title alone tells how it ended: Welcome comes only with the right header, and the other
    // title only with a 401.
    QVERIFY(WaitForLoad(browser, title));
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + "_s + title);
    QCOMPARE(prompts.SignInsAsked.size(), asked);
    for (const TSignInRequest &request : std::as_const(prompts.SignInsAsked)) {
        // The person is shown the scheme and host without "/private", as the password goes to the
        // site and not to one page.
        QCOMPARE(request.site, u"http://"_s + host);
        QCOMPARE(request.realm, u"Tamberly staff"_s);
        QVERIFY(!request.proxy);
    }
    // Every question must belong to the window the page is in, also when a wrong password makes
    // the control ask again.
    QVERIFY(prompts.Parents.size() == asked && prompts.Parents.count(window.get()) == asked);
    // The first request and one per name and password given: a cancel sends nothing more.
    QCOMPARE(m_server.requestCount(u"/private"_s), 1 + answers.size());
}

void TestWebBrowserRequests::signInThroughTheControlsOwnDialog()
{
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    // No test prompts are set here, so the control shows its real dialog. The watcher has to exist
    // before the navigation: the dialog appears while WaitForLoad is waiting, and the load cannot
    // finish until somebody answers.
    enginetest::TDialogWatcher<TfrmSignIn, TShownSignIn> dialogs(SignInAs(u"anna"_s, u"secret"_s));
    window->NavigateToAddress(u"http://dialog.test/private"_s);
    QVERIFY(WaitForLoad(browser, u"Welcome"_s));
    QCOMPARE(dialogs.Shown().size(), 1);
    const TShownSignIn shown = dialogs.Shown().constFirst();
    QCOMPARE(shown.site, u"The site http://dialog.test asks you to sign in."_s);
    // Only looked for within the text, since the label puts words of its own around the realm.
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
    // Both sizes are taken before the page goes full screen, as what the checks below compare
    // with.
    const QSize area = browser->size();
    const QRect frame = window->frameGeometry();

    // From a click, because a browser refuses full screen to a page the person has not acted on. A
    // refusal gives the error's name instead of "in", which then shows in the failed comparison.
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
    // The page measures in fractions, so the size is rounded to whole pixels before it is
    // compared: 639.6 counts as 640.
    QCOMPARE(QSizeF(box.value(0).toDouble(), box.value(1).toDouble()).toSize(), area);
    QCOMPARE(browser->size(), area);
    QCOMPARE(window->frameGeometry(), frame);
    QVERIFY(!window->isFullScreen());

    // The key goes to the window, as from the window system, so it passes through the control's
    // own handling before any page sees it. The other row leaves full screen from within the page.
    if (escape)
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    else
        Evaluate(browser->page(), u"document.exitFullscreen()"_s);
    // Leaving takes a while in the engine's own process, so the page is asked again and again
    // until no element is full screen.
    QTRY_VERIFY_WITH_TIMEOUT(
        Evaluate(browser->page(), u"document.fullscreenElement === null"_s).toBool(), LoadTimeout);
    QCOMPARE(browser->size(), area);

    // Esc means nothing to the control once the page is back.
    Evaluate(browser->page(), u"window.keys = 0; document.onkeydown = () => ++window.keys"_s);
    // The page now counts its keys, and this second Esc must arrive there. A count that stays 0
    // would mean the control still takes the key as the way out of full screen.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(browser->page(), u"window.keys"_s).toInt(), 1, LoadTimeout);
}

void TestWebBrowserRequests::pageDialogs_data()
{
    // The scripts pass what the dialog returned to done(), which gives it back as text: alert
    // returns undefined, confirm true or false, and prompt the typed text or null.
    QTest::addColumn<QString>("script");
    QTest::addColumn<TPageAnswer>("answer");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("result");
    // The message has markup in it on purpose: it must reach the prompts as typed, tags and all.
    // The answer's three parts are whether OK was chosen, the text typed and whether to stop
    // further dialogs.
    QTest::newRow("alert") << u"done(alert('<b>Sure?</b>'))"_s << TPageAnswer{true, {}, false}
                           << int(TKind::Alert) << QString() << u"undefined"_s;
    QTest::newRow("confirm, OK") << u"done(confirm('<b>Sure?</b>'))"_s
                                 << TPageAnswer{true, {}, false} << int(TKind::Confirm) << QString()
                                 << u"true"_s;
    QTest::newRow("confirm, Cancel")
        << u"done(confirm('<b>Sure?</b>'))"_s << TPageAnswer{false, {}, false}
        << int(TKind::Confirm) << QString() << u"false"_s;
    QTest::newRow("prompt, OK") << u"done(prompt('<b>Sure?</b>', 'plum'))"_s
                                << TPageAnswer{true, u"pear"_s, false} << int(TKind::Prompt)
                                << u"plum"_s << u"pear"_s;
    // The answer carries "pear" although it cancels. The page must get null all the same, so typed
    // text counts only together with OK.
    QTest::newRow("prompt, Cancel")
        << u"done(prompt('<b>Sure?</b>', 'plum'))"_s << TPageAnswer{false, u"pear"_s, false}
        << int(TKind::Prompt) << u"plum"_s << u"null"_s;
}

void TestWebBrowserRequests::pageDialogs()
{
    QFETCH(QString, script);
    QFETCH(TPageAnswer, answer);
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, result);
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    TTestPrompts answers;
    m_fixture.Profile->SetPrompts(&answers);
    // Set before the click, since the script stands still inside the dialog call until this answer
    // comes back.
    answers.PageAnswer = answer;

    QCOMPARE(AskByClick(browser, script), result);
    QCOMPARE(answers.PagesAsked.size(), 1);
    const TPageQuestion &asked = answers.PagesAsked.constFirst();
    QCOMPARE(int(asked.kind), kind);
    // Scheme and host only, so the person sees who is speaking and not which page of the site.
    QCOMPARE(asked.site, u"http://dialogs.test"_s);
    QCOMPARE(asked.text, u"<b>Sure?</b>"_s);
    QCOMPARE(asked.value, value);
    // A first dialog never offers to stop; that comes only when a page keeps opening them.
    QVERIFY(!asked.offerToStop);
    QCOMPARE(answers.PageParents.constFirst(), window.get());
}

void TestWebBrowserRequests::pageInDialogsAgain_data()
{
    // What happens between the second and the third dialog.
    QTest::addColumn<QString>("between");
    // Whether the third dialog offers to stop. The offer depends on dialogs following each other
    // with nothing from the person in between, so a click, a key or another page starts the count
    // anew.
    QTest::addColumn<bool>("offered");
    QTest::newRow("nothing") << u"nothing"_s << true;
    QTest::newRow("a click in the page") << u"click"_s << false;
    QTest::newRow("a key in the page") << u"key"_s << false;
    QTest::newRow("another page") << u"reload"_s << false;
}

void TestWebBrowserRequests::pageInDialogsAgain()
{
    QFETCH(QString, between);
    QFETCH(bool, offered);
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    TTestPrompts answers;
    m_fixture.Profile->SetPrompts(&answers);

    // Both dialogs come from a single click. The script runs on to done() only after the second
    // was answered, so two have been counted by the time the step in between happens.
    QCOMPARE(AskByClick(browser, u"alert(1); alert(2); done('two')"_s), u"two"_s);
    if (between == u"click") {
        QVERIFY(enginetest::ClickElement(browser, u"#box"_s));
    } else if (between == u"key") {
        // Sent to the focus proxy, the widget inside the view that takes the engine's keys. Shift
        // types nothing, so the page stays as it was and only the key press itself counts.
        QTest::keyClick(browser->focusProxy(), Qt::Key_Shift);
    } else if (between == u"reload") {
        QVERIFY(Reload(browser));
    }
    // Run without a click, because a click would restart the count and hide what the step in
    // between did. The closing "true" gives Evaluate a value to return.
    Evaluate(browser->page(), u"alert(3); true"_s);
    QCOMPARE(answers.PagesAsked.size(), 3);
    QVERIFY(!answers.PagesAsked.at(0).offerToStop);
    QVERIFY(!answers.PagesAsked.at(1).offerToStop);
    QCOMPARE(answers.PagesAsked.at(2).offerToStop, offered);
}

void TestWebBrowserRequests::stoppedPageIsAnsweredAtOnce()
{
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    TTestPrompts answers;
    m_fixture.Profile->SetPrompts(&answers);
    // The answer asks to stop from the first dialog on, yet the count below is OfferToStopFrom,
    // not 1: the wish counts only on a dialog that offered it.
    answers.PageAnswer = {true, u"given"_s, true};

    // Stopping is chosen on the third; the rest of the loop runs through unasked.
    QCOMPARE(AskByClick(browser, u"let n = 0; while (n < 50) alert(n++); done(n)"_s), u"50"_s);
    QCOMPARE(answers.PagesAsked.size(), TPageDialogs::OfferToStopFrom);
    // Once stopped, confirm gives false and prompt gives null without anyone being asked. Joining
    // turns null into nothing, hence "false," with an empty end, and hence the next line, which
    // makes the null visible.
    QCOMPARE(Evaluate(browser->page(), u"[confirm('a'), prompt('b', 'c')].join()"_s).toString(),
             u"false,"_s);
    QCOMPARE(Evaluate(browser->page(), u"String(prompt('b', 'c'))"_s).toString(), u"null"_s);
    // A click does not lift it; only another page does.
    QCOMPARE(AskByClick(browser, u"done(confirm('again'))"_s), u"false"_s);
    QCOMPARE(answers.PagesAsked.size(), TPageDialogs::OfferToStopFrom);

    QVERIFY(Reload(browser));
    // On the reloaded page the person is asked again: the prompt returns the text of the answer,
    // and the count goes up by one.
    QCOMPARE(AskByClick(browser, u"done(prompt('name?'))"_s), u"given"_s);
    QCOMPARE(answers.PagesAsked.size(), TPageDialogs::OfferToStopFrom + 1);
}

void TestWebBrowserRequests::leavingAStoppedPage()
{
    // The engine asks whether to leave a page that wants to be kept as a confirm(): a
    // stopped page must not keep the person there by it.
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    TTestPrompts answers;
    m_fixture.Profile->SetPrompts(&answers);
    answers.PageAnswer = {true, {}, true};
    // The handler is set from a click because browsers heed onbeforeunload only on a page the
    // person has acted on. The three alerts then bring the page to its stopped state.
    QCOMPARE(AskByClick(browser, u"onbeforeunload = e => { e.preventDefault(); "
                                 u"e.returnValue = 'stay'; }; alert(1); alert(2); alert(3); "
                                 u"done('stopped')"_s),
             u"stopped"_s);
    QVERIFY(browser->PageDialogs()->DialogsBlocked());

    window->NavigateToAddress(m_fixture.Local(u"/"_s));
    QVERIFY(WaitForLoad(browser, u"Start"_s));
    // This count is the proof. The prompts would have said yes to leaving as well, so arriving at
    // the start page does not by itself show that nobody was asked.
    QCOMPARE(answers.PagesAsked.size(), TPageDialogs::OfferToStopFrom);
}

void TestWebBrowserRequests::realDialogStopsALoop()
{
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Ask"_s));

    QStringList captions;
    QStringList texts;
    QList<bool> offered;
    // The page's window shows the dialog and takes no input meanwhile, but is not blocked as
    // a whole, which would leave its close button dead.
    bool plainAndBlockingThePageOnly = true;
    // Runs once for each dialog, with the real form on screen. The findings are gathered here and
    // checked after the loop, since by then the forms are gone.
    TPageDialogWatcher watcher([&](TfrmPageDialog &dialog) {
        captions << dialog.windowTitle();
        texts << dialog.Text().text();
        // The old value stays in the condition, so one dialog that fails it is not covered up by a
        // later one that passes.
        plainAndBlockingThePageOnly =
            plainAndBlockingThePageOnly && dialog.Text().textFormat() == Qt::PlainText &&
            dialog.parentWidget() == window.get() && !browser->isEnabled() &&
            !window->Controls().cmbAdres->isEnabled() && !QApplication::activeModalWidget();
        // Read before accept(), which hides the dialog and its box along with it.
        offered << dialog.Stop().isVisible();
        if (dialog.Stop().isVisible())
            dialog.Stop().setChecked(true);
        // Lets the script in the page go on, which at once opens the next dialog until the box has
        // been ticked.
        dialog.accept();
        return true;
    });
    QCOMPARE(AskByClick(browser, u"let n = 0; while (n < 50) alert('<i>' + n++ + '</i>'); "
                                 u"done(n)"_s),
             u"50"_s);
    QCOMPARE(watcher.Shown().size(), TPageDialogs::OfferToStopFrom);
    // With the offer from the third dialog on, the loop of 50 shows three: two without the box and
    // one with it. The other 47 calls are answered unseen.
    QCOMPARE(offered, (QList<bool>{false, false, true}));
    // The tags appear as characters, so a page cannot dress up its text.
    QCOMPARE(texts, (QStringList{u"<i>0</i>"_s, u"<i>1</i>"_s, u"<i>2</i>"_s}));
    QCOMPARE(captions.constFirst(), u"http://dialogs.test"_s);
    QVERIFY(plainAndBlockingThePageOnly);
    // The control and the address box were disabled while a dialog was up, and have to come back
    // after the last one, also when the page's dialogs were stopped.
    QVERIFY(browser->isEnabled());
    QVERIFY(window->Controls().cmbAdres->isEnabled());
    QVERIFY(browser->PageDialogs()->DialogsBlocked());
}

void TestWebBrowserRequests::windowClosesUnderAnAlertLoop()
{
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    // Turns null when the window is destroyed. That keeps the watcher from closing a window that
    // is gone, and at the end shows that it really was destroyed.
    QPointer<TfrmKelmPreviewBrowser> closing = window.get();
    // The person never answers; they close the window the page's dialogs block.
    TPageDialogWatcher watcher([&](TfrmPageDialog &) {
        if (closing)
            closing->close();
        return true;
    });
    // Started without waiting for a result: the loop never ends, so Evaluate would wait in vain.
    browser->page()->runJavaScript(u"while (true) alert('again')"_s);
    // The window is only hidden by closing; this test still owns it. Both are waited for, as the
    // dialog appears first and the window closes from inside the watcher.
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.Shown().isEmpty() && !window->isVisible(), LoadTimeout);
    // The dialog has to go with its window. One left behind would be a window of its own that asks
    // for a page nobody can see.
    QVERIFY(WaitUntil([] {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        return std::none_of(widgets.cbegin(), widgets.cend(), [](const QWidget *widget) {
            return qobject_cast<const TfrmPageDialog *>(widget) && widget->isVisible();
        });
    }));
    // The loop goes on calling alert(), yet after the close no second dialog may appear.
    QCOMPARE(watcher.Shown().size(), 1);
    // Destroyed while the page's script may still be in its loop; the window must go all the same.
    window.reset();
    QVERIFY(!closing);
}

void TestWebBrowserRequests::stoppedUntilAnotherPage_data()
{
    // Where the page goes after the person stopped its dialogs.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("stillStopped");
    // The first three rows start something that leaves the same page in place, so the stop holds.
    // Only the last one brings a new document, although it comes from the same route and has the
    // same title.
    QTest::newRow("an answer without content") << u"location.href = '/204'"_s << true;
    QTest::newRow("a refused address") << u"location.href = 'file:///etc/hostname'"_s << true;
    QTest::newRow("within the page") << u"location.hash = '#on'"_s << true;
    QTest::newRow("another page") << u"location.href = '/ask?again'"_s << false;
}

void TestWebBrowserRequests::stoppedUntilAnotherPage()
{
    QFETCH(QString, script);
    QFETCH(bool, stillStopped);
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    TTestPrompts answers;
    m_fixture.Profile->SetPrompts(&answers);
    // Accepts each dialog and asks to stop further ones, which takes effect on the third, the
    // first to offer it.
    answers.PageAnswer = {true, {}, true};
    QCOMPARE(AskByClick(browser, u"alert(1); alert(2); alert(3); done('stopped')"_s), u"stopped"_s);
    QVERIFY(browser->PageDialogs()->DialogsBlocked());

    // Both spies start here, so the loads of opening the window are not among their counts.
    QSignalSpy started(browser, &QWebEngineView::loadStarted);
    QSignalSpy finished(browser, &QWebEngineView::loadFinished);
    Evaluate(browser->page(), script + u"; true"_s);
    // Whatever the engine makes of it has happened by the time it finished loading.
    QVERIFY(WaitUntil([&] { return finished.size() >= started.size(); }));
    if (!stillStopped)
        QVERIFY(WaitForLoad(browser, u"Ask"_s) && !finished.isEmpty());
    // The script reaches its last value either way, so "asked" only shows that the alert returned.
    // Whether a person saw it is told by the count below: OfferToStopFrom when still stopped, one
    // more on a new page.
    QCOMPARE(Evaluate(browser->page(), u"alert(4); 'asked'"_s).toString(), u"asked"_s);
    QCOMPARE(answers.PagesAsked.size(), TPageDialogs::OfferToStopFrom + (stillStopped ? 0 : 1));
    QCOMPARE(browser->PageDialogs()->DialogsBlocked(), stillStopped);
}

void TestWebBrowserRequests::stayingShowsThePageAddress()
{
    auto window = OpenAskingWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    // Armed from a click, without which the engine would let the page go without a question.
    QCOMPARE(AskByClick(browser, u"onbeforeunload = e => { e.preventDefault(); "
                                 u"e.returnValue = 'unsaved'; }; done('armed')"_s),
             u"armed"_s);
    TTestPrompts answers;
    m_fixture.Profile->SetPrompts(&answers);
    // A plain no, which for the leaving question means Stay.
    answers.PageAnswer = {false, {}, false};
    // Typed and confirmed with Return as a person would, because it is the text left in the box
    // that is being tested. Navigating from code would not put any there.
    QVERIFY(enginetest::TypeAddress(*window, m_fixture.Local(u"/"_s)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(answers.PagesAsked.size(), 1, LoadTimeout);
    // The engine puts this question as a confirm(), but the person has to meet it as a question of
    // its own kind, about leaving.
    QCOMPARE(int(answers.PagesAsked.constFirst().kind), int(TKind::Leave));
    // The page stays, and so the box shows its address rather than the one typed.
    QTRY_COMPARE_WITH_TIMEOUT(window->Controls().cmbAdres->currentText(),
                              u"http://dialogs.test/ask"_s, LoadTimeout);
    QCOMPARE(browser->title(), u"Ask"_s);
}

void TestWebBrowserRequests::closingAsksThePage_data()
{
    QTest::addColumn<QString>("script"); // run from a click, so the page may ask
    QTest::addColumn<QString>("answer"); // the person's, to the leaving question
    QTest::addColumn<bool>("closes");
    // Asks to be kept in both ways a page can, by preventing the default and by setting
    // returnValue. It ends in a space because the test appends more script to it.
    const QString keeps =
        u"onbeforeunload = e => { e.preventDefault(); e.returnValue = 'unsaved'; }; "_s;
    QTest::addColumn<QString>("site");
    // The empty answer means no dialog is expected at all: a page with nothing to lose must not
    // hold up the close.
    QTest::newRow("nothing unsaved") << QString() << QString() << true << u"dialogs.test"_s;
    QTest::newRow("unsaved, Leave (Enter)") << keeps << u"Enter"_s << true << u"dialogs.test"_s;
    QTest::newRow("unsaved, Stay (Esc)") << keeps << u"Esc"_s << false << u"dialogs.test"_s;
    // The page never answers: its window still closes, later. A site of its own, so no
    // other page shares its stuck process.
    QTest::newRow("a page that hangs") << u"hang"_s << QString() << true << u"hangs.test"_s;
}

void TestWebBrowserRequests::closingAsksThePage()
{
    QFETCH(QString, script);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QString, site);
    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(u"http://"_s + site + u"/ask"_s);
    QVERIFY(WaitForLoad(browser, u"Ask"_s));
    const bool hang = script == u"hang";
    // "hang" is a mark for this row and not a script, so it is cleared before the click. The
    // endless loop starts only after the page has reported back, as a hanging page could not.
    if (hang)
        script.clear();
    // Leaves a trace in the page that a reload would wipe out. The Stay row looks for it at the
    // end.
    QCOMPARE(AskByClick(browser, script + u"document.getElementById('box').textContent = "
                                          u"'my work'; done('ready')"_s),
             u"ready"_s);
    if (hang)
        browser->page()->runJavaScript(u"for (;;) {}"_s);

    struct TShown
    {
        QString caption;
        QString text;
        QStringList buttons;
    };
    // The caption, text and buttons are noted first, because the key that follows ends the dialog.
    // Any answer other than "Esc" presses Return, which takes the default button.
    TDialogWatcher<TfrmPageDialog, TShown> watcher([&](TfrmPageDialog &dialog) {
        TShown shown{dialog.windowTitle(), dialog.Text().text(), {}};
        for (const QPushButton *button : dialog.findChildren<QPushButton *>())
            shown.buttons << button->text();
        QTest::keyClick(&dialog, answer == u"Esc" ? Qt::Key_Escape : Qt::Key_Return);
        return shown;
    });
    // As the window system closes it (the frame's close button, Alt+F4).
    QVERIFY(window->windowHandle()->close() || window->isVisible());
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), LoadTimeout);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Shown().size(), 1, LoadTimeout);
        // Stay keeps the window, its page and what the person did there, however long.
        QTest::qWait(TPageClosing::AnswerTimeout + 1000);
        QVERIFY(window->isVisible());
        QCOMPARE(
            Evaluate(browser->page(), u"document.getElementById('box').textContent"_s).toString(),
            u"my work"_s);
    }
    // Rows with no answer expect no dialog, which includes the page that hangs: its window closes
    // without a question.
    QCOMPARE(watcher.Shown().size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty()) {
        // The caption names the site, so the person knows which page wants to be kept.
        const TShown &shown = watcher.Shown().constFirst();
        QCOMPARE(shown.caption, u"http://"_s + site);
        QVERIFY(shown.buttons.contains(u"Leave"_s) && shown.buttons.contains(u"Stay"_s));
    }
}

// What a screen reader meets in each dialog: its name, what it asks (its description, spoken
// as it opens), and every shown control with its role and a name of its own.
void TestWebBrowserRequests::dialogsAsAReaderMeetsThem_data()
{
    QTest::addColumn<TMakeDialog>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("view");
    // In these views each line is a role and a name, indented by its depth under the dialog. The
    // labels keep their colon and the fields do not, so a field needs a name of its own besides
    // the label next to it.
    const QStringList signInFields{u"  StaticText \"User name:\""_s,
                                   u"  EditableText \"User name\""_s,
                                   u"  StaticText \"Password:\""_s,
                                   u"  EditableText \"Password\""_s,
                                   u"  Button \"OK\""_s,
                                   u"  Button \"Cancel\""_s};
    // The buttons' row: a filler, which readers pass over to its buttons.
    const QString buttonBox = u"  Client \"\""_s;
    // Builds a page dialog for a given kind. Everything is captured by value, since the dialog is
    // made long after this function has returned. The text "plum" goes to every kind, but only the
    // prompt has a field to put it in.
    const auto page = [](TKind kind, const QString &text, bool offerToStop = false) {
        return TMakeDialog([=](QWidget *parent) {
            return new TfrmPageDialog({kind, u"https://site.test"_s, text, u"plum"_s, offerToStop},
                                      parent);
        });
    };
    QTest::newRow("sign-in")
        << TMakeDialog([](QWidget *parent) {
               return new TfrmSignIn({u"https://site.test"_s, u"Staff"_s, false}, parent);
           })
        << u"Sign in"_s << u"The site https://site.test asks you to sign in. Realm: Staff"_s
        << QStringList{u"Dialog \"Sign in\""_s,
                       u"  StaticText \"The site https://site.test asks you to sign in.\""_s,
                       u"  StaticText \"Realm: Staff\""_s} +
               signInFields;
    // With no realm the line for it must be absent from both the description and the view; an
    // empty label would be read out as a nameless stop. The proxy is named by host and port,
    // without a scheme.
    QTest::newRow("sign-in for a proxy, no realm")
        << TMakeDialog([](QWidget *parent) {
               return new TfrmSignIn({u"proxy.test:3128"_s, QString(), true}, parent);
           })
        << u"Sign in"_s << u"The proxy proxy.test:3128 asks you to sign in."_s
        << QStringList{u"Dialog \"Sign in\""_s,
                       u"  StaticText \"The proxy proxy.test:3128 asks you to sign in.\""_s} +
               signInFields;
    // Made with a full address, but the reader hears the origin alone, without "/where".
    QTest::newRow("permission")
        << TMakeDialog([](QWidget *parent) {
               return new TfrmPermission(QUrl(u"https://maps.test/where"_s),
                                         QWebEnginePage::Geolocation, parent);
           })
        << u"Permission"_s << u"https://maps.test wants to know your location."_s
        << QStringList{u"Dialog \"Permission\""_s,
                       u"  StaticText \"https://maps.test wants to know your location.\""_s,
                       u"  Button \"Allow\""_s, u"  Button \"Block\""_s};
    // An alert has only OK, as there is nothing to choose, and is called a message; confirm and
    // prompt are called questions.
    QTest::newRow("alert") << page(TKind::Alert, u"Saved."_s) << u"Message from https://site.test"_s
                           << u"Saved."_s
                           << QStringList{u"Dialog \"Message from https://site.test\""_s,
                                          u"  StaticText \"Saved.\""_s, buttonBox,
                                          u"    Button \"OK\""_s};
    QTest::newRow("confirm") << page(TKind::Confirm, u"Sure?"_s)
                             << u"Question from https://site.test"_s << u"Sure?"_s
                             << QStringList{u"Dialog \"Question from https://site.test\""_s,
                                            u"  StaticText \"Sure?\""_s, buttonBox,
                                            u"    Button \"OK\""_s, u"    Button \"Cancel\""_s};
    // The field is called "Answer", because the question above it is the page's text and cannot be
    // relied on to name it.
    QTest::newRow("prompt") << page(TKind::Prompt, u"Fruit?"_s)
                            << u"Question from https://site.test"_s << u"Fruit?"_s
                            << QStringList{u"Dialog \"Question from https://site.test\""_s,
                                           u"  StaticText \"Fruit?\""_s,
                                           u"  EditableText \"Answer\""_s,
                                           buttonBox,
                                           u"    Button \"OK\""_s,
                                           u"    Button \"Cancel\""_s};
    // The same alert with the offer switched on gains exactly one control, the check box, ahead of
    // the buttons. The alert row above shows it is not in the view when nothing is offered.
    QTest::newRow("alert offering to stop")
        << page(TKind::Alert, u"Again."_s, true) << u"Message from https://site.test"_s
        << u"Again."_s
        << QStringList{u"Dialog \"Message from https://site.test\""_s, u"  StaticText \"Again.\""_s,
                       u"  CheckBox \"Don't let this page open more dialogs\""_s, buttonBox,
                       u"    Button \"OK\""_s};
    QTest::newRow("leaving") << page(TKind::Leave, u"Unsaved changes."_s) << u"Leave this page?"_s
                             << u"Unsaved changes."_s
                             << QStringList{u"Dialog \"Leave this page?\""_s,
                                            u"  StaticText \"Unsaved changes.\""_s, buttonBox,
                                            u"    Button \"Leave\""_s, u"    Button \"Stay\""_s};
}

void TestWebBrowserRequests::dialogsAsAReaderMeetsThem()
{
    QFETCH(TMakeDialog, make);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QStringList, view);
    auto window = OpenWindow();
    // Owned here although it also has a parent. It is declared after the window and so destroyed
    // first, which takes it off the window's list of children and avoids a second delete.
    const std::unique_ptr<QDialog> dialog(make(window.get()));
    dialog->show();
    // The view lists shown controls, so the dialog must really be on screen before it is read.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(dialog.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Dialog);
    // What the reader says is not the window's title for the page dialogs: there the title is just
    // the site, as the tests above check, while the name also tells what kind of dialog it is.
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    // Compares the whole list in order, so an extra control, a missing name or a changed reading
    // order makes the row fail.
    QCOMPARE(enginetest::ReaderView(dialog.get()), view);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserRequests)
#include "tst_webbrowser_requests.moc"
