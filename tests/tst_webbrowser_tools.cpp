// The browser control's keys and tools, in the browser window, against the real engine: the
// keys a browser answers, zoom, find in page, print, the link status, the context menu and
// the developer tools.

#include "ui_unFindBar.h"
#include "ui_unKelmPreviewBrowser.h"
#include "unBrowserTools.h"
#include "unControlFixture.h"
#include "unDevTools.h"
#include "unFindBar.h"
#include "unLinkStatus.h"
#include "unPrinting.h"
#include "unWebBrowser.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebEngineHistory>

using namespace Qt::StringLiterals;
using enginetest::ElementCentre;
using enginetest::Evaluate;
using enginetest::Page;
using enginetest::WaitUntil;

// Generous: the machines that run these are often busy with more than this test.
constexpr int Patience = 60000;

namespace {

using TWindow = std::unique_ptr<TfrmKelmPreviewBrowser>;

TWebBrowser *Browser(const TWindow &window)
{
    return window->Controls().WebBrowser;
}

TBrowserTools &Tools(const TWindow &window)
{
    return *Browser(window)->Tools();
}

// A key as a person types it: at the window, which passes it to the control with the focus.
void Press(const TWindow &window, QKeyCombination key)
{
    QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
}

// A notch of the wheel with Ctrl held, over the middle of the page.
void CtrlWheel(QWebEngineView *view, bool up)
{
    QWidget *render = view->focusProxy();
    const QPointF centre = QRectF(render->rect()).center();
    QWheelEvent wheel(centre, render->mapToGlobal(centre), QPoint(), QPoint(0, up ? 120 : -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(render, &wheel);
}

// The engine hands zoom factors back a hair off the value set (5.0 does not come back
// exactly): an exact comparison would wait in vain.
[[nodiscard]] bool ZoomBecomes(const QWebEngineView *view, qreal zoom)
{
    if (enginetest::WaitUntil([&] { return qFuzzyCompare(view->zoomFactor(), zoom); }, Patience))
        return true;
    qWarning("zoom is %g, not %g", view->zoomFactor(), zoom);
    return false;
}

QMenu *OpenMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *Entry(QMenu *menu, const QString &text)
{
    const QList<QAction *> actions = menu->actions();
    const auto found = std::find_if(actions.cbegin(), actions.cend(), [&](const QAction *action) {
        return QString(action->text()).remove(u'&') == text;
    });
    return found == actions.cend() ? nullptr : *found;
}

QStringList Entries(QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << QString(action->text()).remove(u'&');
    }
    return texts;
}

// Every control of the window's browser's kind but the window's own: the new windows.
QList<TWebBrowser *> OtherBrowsers(const TWindow &window)
{
    QList<TWebBrowser *> others = window->findChildren<TWebBrowser *>();
    others.removeAll(Browser(window));
    return others;
}

} // namespace

class TestWebBrowserTools final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_window.reset(); }
    void init();
    void cleanup();

    void reloadKeys_data();
    void reloadKeys();
    void typedAddressGivesThePageTheKeys_data();
    void typedAddressGivesThePageTheKeys();
    void pageKeepsTheKeysItConsumes_data();
    void pageKeepsTheKeysItConsumes();
    void backAndForward_data();
    void backAndForward();
    void escStopsLoading();
    void tabLeavesThePageAfterItsLastField();
    void zoomKeys_data();
    void zoomKeys();
    void ctrlWheelZoomsInTheUsualSteps();
    void findInPage();
    void findBarOnTheAccessibilityTree();
    void print_data();
    void print();
    void linkStatus();
    void contextMenuHasNoDeadEntries();
    void contextMenuOpensAgain();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void devTools_data();
    void devTools();
    void devToolsCloseWithTheWindow();

private:
    [[nodiscard]] bool OpenAt(const QString &path, const QString &title);
    [[nodiscard]] bool TitleIs(const TWindow &window, const QString &title);
    [[nodiscard]] bool PageReady(const TWindow &window);
    QString Local(const QString &path) const { return m_fixture.Local(path); }

    enginetest::TWindowFixture m_fixture;
    TTestServer &m_server = m_fixture.Server;
    TWindow m_window;
    QByteArray m_windowFor; // the test whose rows share the window
};

void TestWebBrowserTools::initTestCase()
{
    QVERIFY(m_fixture.Start(this));
    // Never from a cache: every visit has to reach the server to be seen.
    const auto uncached = [this](const QString &path, const QByteArray &body) {
        m_server.route(path, [body](const TTestRequest &) {
            TTestResponse response = TTestResponse::page(body);
            response.setHeader("Cache-Control", "no-store");
            return response;
        });
    };
    uncached(u"/"_s, Page("Start"));
    uncached(u"/one"_s, Page("One"));
    uncached(u"/two"_s, Page("Two"));
    uncached(u"/three"_s, Page("Three"));
    // A page that keeps keys for itself, as a game, a slide deck or a PDF viewer would.
    uncached(u"/keeps-keys"_s,
             Page("Keeps keys", "let kept = 0;"
                                "addEventListener('keydown', e => {"
                                "  const name = (e.ctrlKey ? 'Ctrl+' : '') + e.key;"
                                "  if (['F5', 'Ctrl+f', 'Ctrl+s', 'Escape'].includes(name)) {"
                                "    e.preventDefault();"
                                "    document.title = 'Kept ' + name + ' ' + ++kept;"
                                "  }"
                                "});"));
    // Keeps Ctrl+wheel towards the user (zoom in) and leaves the other way to the browser.
    uncached(u"/keeps-wheel"_s, Page("Keeps wheel", "addEventListener('wheel', e => {"
                                                    "  if (e.ctrlKey && e.deltaY < 0) {"
                                                    "    e.preventDefault();"
                                                    "    document.title = 'Kept wheel';"
                                                    "  }"
                                                    "}, {passive: false});"));
    uncached(u"/find"_s, "<!doctype html><title>Find</title><p>apple Apple apple</p>"
                         "<p>pear apple</p>");
    uncached(u"/link"_s,
             "<!doctype html><title>Link</title><body style='margin:0'>"
             "<a id='link' href='/two' style='position:absolute; left:40px; top:60px;"
             " font-size:32px'>to two</a>"
             "<p id='text' style='position:absolute; left:40px; top:160px'>Plain words</p>"
             "<input id='field' style='position:absolute; left:40px; top:220px'>"
             "</body>");
    m_server.route(u"/slow"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page(Page("Slow"));
        response.hold = true;
        return response;
    });
}

void TestWebBrowserTools::init()
{
    enginetest::FailOnConnectWarnings();
    QVERIFY(m_fixture.EnterNewFolder());
    if (m_windowFor != QTest::currentTestFunction())
        m_window.reset();
}

void TestWebBrowserTools::cleanup()
{
    m_fixture.LeaveFolder();
}

bool TestWebBrowserTools::TitleIs(const TWindow &window, const QString &title)
{
    if (WaitUntil([&] { return Browser(window)->title() == title; }, Patience))
        return true;
    qWarning("title is \"%s\", not \"%s\"", qPrintable(Browser(window)->title()),
             qPrintable(title));
    return false;
}

// The page has the focus and takes input: the engine drops input that comes before the page
// is shown.
bool TestWebBrowserTools::PageReady(const TWindow &window)
{
    TWebBrowser *view = Browser(window);
    // As a person clicks into the page.
    view->setFocus(Qt::MouseFocusReason);
    if (!WaitUntil([&] { return view->focusProxy()->hasFocus(); }, Patience)) {
        qWarning("the page has no focus");
        return false;
    }
    Evaluate(view->page(), u"window.moved = false;"
                           u"addEventListener('mousemove', () => { window.moved = true; });"_s);
    int wiggle = 0;
    const bool ready = WaitUntil(
        [&] {
            // Out of the way of what the tests click on, in the top-right corner.
            QTest::mouseMove(view->focusProxy(), QPoint(view->width() - 10 - ++wiggle % 4, 10));
            return Evaluate(view->page(), u"document.hasFocus() && window.moved"_s).toBool();
        },
        Patience);
    if (!ready)
        qWarning("the page takes no input");
    return ready;
}

// The window with the page opened from the address box, as a person does, and the focus in
// it. The rows of one test share a window, put back as it was opened.
bool TestWebBrowserTools::OpenAt(const QString &path, const QString &title)
{
    if (!m_window) {
        m_window = m_fixture.OpenWindow();
        m_windowFor = QTest::currentTestFunction();
        if (!TitleIs(m_window, u"Start"_s))
            return false;
    } else {
        // As a person would click it again after closing another window.
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return false;
        for (TWebBrowser *other : OtherBrowsers(m_window))
            delete other->window();
        delete Tools(m_window).DevTools();
        Tools(m_window).FindBar().Close();
        Browser(m_window)->setZoomFactor(1.0);
    }
    // The rows of a test open the same page: its title alone does not tell that it loaded.
    QSignalSpy loaded(Browser(m_window), &QWebEngineView::loadFinished);
    m_window->NavigateToAddress(Local(path));
    if (!WaitUntil([&] { return !loaded.isEmpty(); }, Patience)) {
        qWarning("the page did not load");
        return false;
    }
    return TitleIs(m_window, title) && PageReady(m_window);
}

void TestWebBrowserTools::reloadKeys_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<bool>("bypassCache");
    QTest::addColumn<bool>("inFindBar");
    QTest::newRow("F5") << QKeyCombination(Qt::Key_F5) << false << false;
    QTest::newRow("Ctrl+R") << (Qt::CTRL | Qt::Key_R) << false << false;
    QTest::newRow("Ctrl+F5") << (Qt::CTRL | Qt::Key_F5) << true << false;
    QTest::newRow("Shift+F5") << (Qt::SHIFT | Qt::Key_F5) << true << false;
    QTest::newRow("Ctrl+Shift+R") << (Qt::CTRL | Qt::SHIFT | Qt::Key_R) << true << false;
    // The find bar is inside the browser area: the control's key, not the window's.
    QTest::newRow("F5 in the find bar") << QKeyCombination(Qt::Key_F5) << false << true;
}

void TestWebBrowserTools::reloadKeys()
{
    QFETCH(QKeyCombination, key);
    QFETCH(bool, bypassCache);
    QFETCH(bool, inFindBar);
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    if (inFindBar) {
        Press(window, Qt::CTRL | Qt::Key_F);
        QTRY_VERIFY(Tools(window).FindBar().Controls().edtFind->hasFocus());
    }
    QCOMPARE(m_server.requestCount(u"/one"_s), 1);
    QSignalSpy finished(Browser(window), &QWebEngineView::loadFinished);
    const enginetest::TAskedPages asked(Browser(window)->page());

    Press(window, key);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QCOMPARE(m_server.requestCount(u"/one"_s), 2);
    const QByteArray cacheControl =
        m_server.requests(u"/one"_s).constLast().header("Cache-Control");
    QCOMPARE(cacheControl == "no-cache", bypassCache);

    // Once, not twice: a second reload would have been asked for before this page.
    window->NavigateToAddress(Local(u"/two"_s));
    QVERIFY(TitleIs(window, u"Two"_s));
    QCOMPARE(m_server.requestCount(u"/one"_s), 2);
    QCOMPARE(asked.Urls(), (QList<QUrl>{QUrl(Local(u"/one"_s)), QUrl(Local(u"/two"_s))}));
}

void TestWebBrowserTools::typedAddressGivesThePageTheKeys_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("same site") << enginetest::HomeHost.toString();
    // The engine shows the page from another process: the focus has to follow it there.
    QTest::newRow("another site") << u"keys.test"_s;
}

void TestWebBrowserTools::typedAddressGivesThePageTheKeys()
{
    QFETCH(QString, host);
    m_window = m_fixture.OpenWindow();
    m_windowFor.clear();
    QVERIFY(TitleIs(m_window, u"Start"_s));
    QVERIFY(enginetest::TypeAddress(*m_window, u"http://"_s + host + u"/keeps-keys"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(TitleIs(m_window, u"Keeps keys"_s));
    // The person goes on typing without clicking into the page.
    QTRY_VERIFY_WITH_TIMEOUT(
        Browser(m_window)->focusProxy() && Browser(m_window)->focusProxy()->hasFocus(), Patience);
    QVERIFY(WaitUntil(
        [&] {
            Press(m_window, QKeyCombination(Qt::Key_Escape));
            return Browser(m_window)->title().startsWith(u"Kept Escape"_s);
        },
        Patience));
    QVERIFY(!m_window->Controls().cmbAdres->hasFocus());
}

void TestWebBrowserTools::pageKeepsTheKeysItConsumes_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("name"); // as the page names it
    QTest::newRow("F5") << QKeyCombination(Qt::Key_F5) << u"F5"_s;
    QTest::newRow("Ctrl+F") << (Qt::CTRL | Qt::Key_F) << u"Ctrl+f"_s;
    QTest::newRow("Ctrl+S") << (Qt::CTRL | Qt::Key_S) << u"Ctrl+s"_s;
    QTest::newRow("Esc") << QKeyCombination(Qt::Key_Escape) << u"Escape"_s;
}

void TestWebBrowserTools::pageKeepsTheKeysItConsumes()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QString, name);
    QVERIFY(OpenAt(u"/keeps-keys"_s, u"Keeps keys"_s));
    const TWindow &window = m_window;
    const int visits = m_server.requestCount(u"/keeps-keys"_s);
    const enginetest::TAskedPages asked(Browser(window)->page());
    Press(window, key);
    QVERIFY(TitleIs(window, u"Kept "_s + name + u" 1"_s));
    QVERIFY(!Tools(window).FindBar().isVisible());
    // A key the page leaves alone still reloads; had the key reloaded too, there would be two.
    Press(window, Qt::CTRL | Qt::Key_R);
    QVERIFY(TitleIs(window, u"Keeps keys"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/keeps-keys"_s), visits + 1, Patience);
    window->NavigateToAddress(Local(u"/two"_s));
    QVERIFY(TitleIs(window, u"Two"_s));
    QCOMPARE(m_server.requestCount(u"/keeps-keys"_s), visits + 1);
    QCOMPARE(asked.Urls(), (QList<QUrl>{QUrl(Local(u"/keeps-keys"_s)), QUrl(Local(u"/two"_s))}));
    QVERIFY(!Tools(window).FindBar().isVisible());
}

void TestWebBrowserTools::backAndForward_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::newRow("Alt+Left, Alt+Right") << false;
    QTest::newRow("mouse back and forward buttons") << true;
}

void TestWebBrowserTools::backAndForward()
{
    QFETCH(bool, mouse);
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    window->NavigateToAddress(Local(u"/two"_s));
    QVERIFY(TitleIs(window, u"Two"_s));
    window->NavigateToAddress(Local(u"/three"_s));
    QVERIFY(TitleIs(window, u"Three"_s));
    QVERIFY(PageReady(window));
    QWidget *render = Browser(window)->focusProxy();
    const enginetest::TAskedPages asked(Browser(window)->page());

    if (mouse)
        QTest::mouseClick(render, Qt::BackButton, {}, QPoint(200, 200));
    else
        Press(window, Qt::ALT | Qt::Key_Left);
    QVERIFY(TitleIs(window, u"Two"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/two"_s), 2, Patience);

    if (mouse)
        QTest::mouseClick(render, Qt::ForwardButton, {}, QPoint(200, 200));
    else
        Press(window, Qt::ALT | Qt::Key_Right);
    QVERIFY(TitleIs(window, u"Three"_s));
    // One step each way: two steps back would have gone to One and forward only to Two.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/three"_s), 2, Patience);
    QCOMPARE(m_server.requestCount(u"/one"_s), 1);
    QCOMPARE(asked.Urls(), (QList<QUrl>{QUrl(Local(u"/two"_s)), QUrl(Local(u"/three"_s))}));
    QCOMPARE(Browser(window)->history()->currentItemIndex(),
             Browser(window)->history()->count() - 1);
}

void TestWebBrowserTools::escStopsLoading()
{
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    QSignalSpy finished(Browser(window), &QWebEngineView::loadFinished);
    window->NavigateToAddress(Local(u"/slow"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(u"/slow"_s), 1, Patience);
    QTRY_VERIFY(Browser(window)->focusProxy()->hasFocus());

    Press(window, QKeyCombination(Qt::Key_Escape));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
    QCOMPARE(finished.constFirst().constFirst().toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(u"/slow"_s), 0, Patience); // gave up
    QCOMPARE(Browser(window)->title(), u"One"_s);
}

void TestWebBrowserTools::tabLeavesThePageAfterItsLastField()
{
    // The page was opened from the address box, on another site than the start page: the
    // engine has changed the widget that shows it, and the focus stayed with the page.
    QVERIFY(OpenAt(u"/link"_s, u"Link"_s));
    const TWindow &window = m_window;
    TWebBrowser *view = Browser(window);
    const auto focusInPage = [&] { return QApplication::focusWidget() == view->focusProxy(); };
    Press(window, QKeyCombination(Qt::Key_Tab));
    Press(window, QKeyCombination(Qt::Key_Tab));
    QTRY_COMPARE_WITH_TIMEOUT(Evaluate(view->page(), u"document.activeElement.id"_s).toString(),
                              u"field"_s, Patience);
    QVERIFY(focusInPage());

    Press(window, QKeyCombination(Qt::Key_Tab));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isAncestorOf(QApplication::focusWidget()), Patience);
    QVERIFY(window->isAncestorOf(QApplication::focusWidget()));
}

void TestWebBrowserTools::zoomKeys_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<qreal>("zoom");
    const QKeyCombination in = Qt::CTRL | Qt::Key_Plus;
    const QKeyCombination out = Qt::CTRL | Qt::Key_Minus;
    QTest::newRow("Ctrl+plus") << QList{in} << 1.1;
    QTest::newRow("Ctrl+= (plus without Shift)") << QList{Qt::CTRL | Qt::Key_Equal} << 1.1;
    QTest::newRow("Ctrl+Shift+= (plus with Shift)")
        << QList{Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, Qt::CTRL | Qt::SHIFT | Qt::Key_Plus} << 1.25;
    QTest::newRow("keypad plus") << QList{QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier,
                                                          Qt::Key_Plus)}
                                 << 1.1;
    QTest::newRow("Ctrl+minus") << QList{out} << 0.9;
    QTest::newRow("down through 80 to 75") << QList{out, out, out} << 0.75;
    QTest::newRow("down to 67") << QList{out, out, out, out} << 2.0 / 3;
    QTest::newRow("no less than 25") << QList<QKeyCombination>(10, out) << 0.25;
    QTest::newRow("up through 125 and 150") << QList{in, in, in} << 1.5;
    QTest::newRow("no more than 500") << QList<QKeyCombination>(18, in) << 5.0;
    QTest::newRow("Ctrl+0 back to 100") << QList{in, in, Qt::CTRL | Qt::Key_0} << 1.0;
}

void TestWebBrowserTools::zoomKeys()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(qreal, zoom);
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    QCOMPARE(Browser(window)->zoomFactor(), 1.0);
    for (const QKeyCombination key : std::as_const(keys))
        Press(window, key);
    // The engine hands the keys back in order: once a later one has acted, every zoom key
    // has, and none is left to change the next row's zoom (a capped row reaches its zoom
    // before its last keys arrive).
    Press(window, Qt::CTRL | Qt::Key_F);
    QTRY_VERIFY_WITH_TIMEOUT(Tools(window).FindBar().isVisible(), Patience);
    QVERIFY(ZoomBecomes(Browser(window), zoom));
}

void TestWebBrowserTools::ctrlWheelZoomsInTheUsualSteps()
{
    QVERIFY(OpenAt(u"/keeps-wheel"_s, u"Keeps wheel"_s));
    const TWindow &window = m_window;
    QWebEngineView *view = Browser(window);
    for (const qreal zoom : {0.9, 0.8, 0.75}) {
        CtrlWheel(view, false);
        QVERIFY(ZoomBecomes(view, zoom));
    }
    // The page keeps this notch; the next one is the browser's, from where it was.
    CtrlWheel(view, true);
    CtrlWheel(view, false);
    QVERIFY(ZoomBecomes(view, 2.0 / 3));
    QCOMPARE(view->title(), u"Kept wheel"_s);
    Press(window, Qt::CTRL | Qt::Key_0);
    QVERIFY(ZoomBecomes(view, 1.0));

    // Upwards too, on a page that leaves it alone.
    window->NavigateToAddress(Local(u"/one"_s));
    QVERIFY(TitleIs(window, u"One"_s));
    QVERIFY(PageReady(window));
    QCOMPARE(view->zoomFactor(), 1.0);
    for (const qreal zoom : {1.1, 1.25, 1.5}) {
        CtrlWheel(view, true);
        QVERIFY(ZoomBecomes(view, zoom));
    }
}

void TestWebBrowserTools::findInPage()
{
    QVERIFY(OpenAt(u"/find"_s, u"Find"_s));
    const TWindow &window = m_window;
    TFindBar &bar = Tools(window).FindBar();
    const auto &controls = bar.Controls();
    QVERIFY(bar.isHidden());

    Press(window, Qt::CTRL | Qt::Key_F);
    QTRY_VERIFY(controls.edtFind->hasFocus());
    QVERIFY(bar.isVisible());
    // At the bottom of the browser area, across it.
    QCOMPARE(bar.geometry().bottom(), Browser(window)->rect().bottom());
    QCOMPARE(bar.width(), Browser(window)->width());

    QTest::keyClicks(controls.edtFind, u"apple"_s);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"1 of 4"_s, Patience);
    QTest::keyClick(controls.edtFind, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"2 of 4"_s, Patience);
    QTest::mouseClick(controls.btnNext, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"3 of 4"_s, Patience);
    QTest::keyClick(controls.edtFind, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"2 of 4"_s, Patience);
    QTest::mouseClick(controls.btnPrevious, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"1 of 4"_s, Patience);
    QTest::mouseClick(controls.btnPrevious, Qt::LeftButton); // round to the last
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"4 of 4"_s, Patience);

    QTest::mouseClick(controls.chkMatchCase, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"1 of 3"_s, Patience);
    controls.edtFind->selectAll();
    QTest::keyClicks(controls.edtFind, u"plum"_s);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"0 of 0"_s, Patience);

    // Esc closes the bar and gives the page the focus back.
    QTest::keyClick(controls.edtFind, Qt::Key_Escape);
    QVERIFY(bar.isHidden());
    QTRY_VERIFY(Browser(window)->focusProxy()->hasFocus());
    QVERIFY(bar.MatchesText().isEmpty());

    // Open again: the last search, ready to be typed over.
    Press(window, Qt::CTRL | Qt::Key_F);
    QTRY_VERIFY(controls.edtFind->hasFocus());
    QCOMPARE(controls.edtFind->selectedText(), u"plum"_s);

    // Text selected in the page is what Ctrl+F looks for.
    Evaluate(Browser(window)->page(),
             u"getSelection().selectAllChildren(document.querySelectorAll('p')[1]); true"_s);
    Press(window, Qt::CTRL | Qt::Key_F);
    QTRY_COMPARE_WITH_TIMEOUT(controls.edtFind->text(), u"pear apple"_s, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"1 of 1"_s, Patience);
}

// What a screen reader meets in the browser area: the page, and beside it the find bar, each
// control with what it is, what it does and its state; the match count readable and carried
// by the field that has the focus, which a reader speaks as it changes.
void TestWebBrowserTools::findBarOnTheAccessibilityTree()
{
    QVERIFY(OpenAt(u"/find"_s, u"Find"_s));
    const TWindow &window = m_window;
    TFindBar &bar = Tools(window).FindBar();
    const auto &controls = bar.Controls();
    Press(window, Qt::CTRL | Qt::Key_F);
    QTRY_VERIFY(controls.edtFind->hasFocus());
    QTest::keyClicks(controls.edtFind, u"apple"_s);
    QTRY_COMPARE_WITH_TIMEOUT(bar.MatchesText(), u"1 of 4"_s, Patience);

    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(Browser(window));
    QVERIFY(area);
    QAccessibleInterface *found = nullptr;
    for (int i = 0; i < area->childCount(); ++i) {
        if (area->child(i)->object() == &bar)
            found = area->child(i);
    }
    QVERIFY2(found, "the find bar is not a child of the browser area");
    QCOMPARE(found->parent(), area);
    QCOMPARE(area->child(area->indexOfChild(found)), found);
    QCOMPARE(found->text(QAccessible::Name), u"Find in page"_s);
    QCOMPARE(found->role(), QAccessible::ToolBar);
    // The controls are reached from the bar as a reader walks the tree.
    const auto reached = [](QAccessibleInterface *from, QObject *control) {
        for (int i = 0; i < from->childCount(); ++i) {
            if (from->child(i)->object() == control)
                return true;
        }
        return false;
    };

    struct TControl
    {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
    };
    const TControl expected[] = {
        {controls.edtFind, QAccessible::EditableText, u"Find"_s},
        {controls.btnPrevious, QAccessible::Button, u"Previous match"_s},
        {controls.btnNext, QAccessible::Button, u"Next match"_s},
        {controls.chkMatchCase, QAccessible::CheckBox, u"Match case"_s},
        {controls.btnClose, QAccessible::Button, u"Close find bar"_s},
        {controls.lblMatches, QAccessible::StaticText, u"1 of 4"_s},
    };
    for (const TControl &control : expected) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control.widget);
        QVERIFY(accessible);
        QVERIFY2(reached(found, control.widget), qPrintable(control.name));
        QCOMPARE(accessible->role(), control.role);
        QCOMPARE(accessible->text(QAccessible::Name), control.name);
        QVERIFY(!accessible->state().invisible);
    }
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(controls.edtFind);
    // The field's own clear button, shown once there is text, is named too.
    auto *clear = controls.edtFind->findChild<QToolButton *>();
    QVERIFY(clear && reached(field, clear));
    QCOMPARE(QAccessible::queryAccessibleInterface(clear)->text(QAccessible::Name), u"Clear"_s);
    QVERIFY(!QAccessible::queryAccessibleInterface(clear)->state().invisible);
    QVERIFY(field->state().focused);
    QCOMPARE(area->focusChild()->object(), &bar);
    QCOMPARE(field->text(QAccessible::Description), u"1 of 4"_s);
    QVERIFY(!QAccessible::queryAccessibleInterface(controls.chkMatchCase)->state().checked);

    QTest::keyClick(controls.edtFind, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(field->text(QAccessible::Description), u"2 of 4"_s, Patience);
    QCOMPARE(QAccessible::queryAccessibleInterface(controls.lblMatches)->text(QAccessible::Name),
             u"2 of 4"_s);

    // Closed, it is still on the tree, but not shown, and says nothing of the last search.
    QTest::keyClick(controls.edtFind, Qt::Key_Escape);
    QVERIFY(found->state().invisible);
    QVERIFY(field->text(QAccessible::Description).isEmpty());
}

void TestWebBrowserTools::print_data()
{
    QTest::addColumn<bool>("fromPage");
    QTest::newRow("Ctrl+P") << false;
    QTest::newRow("the page's window.print()") << true;
}

void TestWebBrowserTools::print()
{
    QFETCH(bool, fromPage);
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    const QString pdf = QDir(m_fixture.Folder()).filePath(u"page.pdf"_s);
    enginetest::TTestPrompts prompts;
    prompts.PrintTo = pdf;
    m_fixture.Profile->SetPrompts(&prompts);
    QSignalSpy printed(Browser(window), &QWebEngineView::printFinished);

    if (fromPage)
        Evaluate(Browser(window)->page(), u"window.print(); true"_s);
    else
        Press(window, Qt::CTRL | Qt::Key_P);
    QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, Patience);
    QCOMPARE(printed.constFirst().constFirst().toBool(), true);
    QCOMPARE(prompts.PrintParents, QList<QWidget *>{window.get()});
    QVERIFY(!Tools(window).Printing());
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // Each page is a picture; at most as wide as the page at the file's resolution.
    static const QRegularExpression width(QStringLiteral("/Width (\\d+)"));
    int widest = 0;
    for (auto it = width.globalMatch(QString::fromLatin1(bytes)); it.hasNext();)
        widest = qMax(widest, it.next().captured(1).toInt());
    QVERIFY(widest > 0);
    QVERIFY2(widest <= 9 * TPrinting::PdfResolution, qPrintable(QString::number(widest)));
}

void TestWebBrowserTools::linkStatus()
{
    QVERIFY(OpenAt(u"/link"_s, u"Link"_s));
    const TWindow &window = m_window;
    QWebEngineView *view = Browser(window);
    const QLabel &status = Tools(window).LinkStatus();
    const std::optional<QPoint> link = ElementCentre(view, u"#link"_s);
    QVERIFY(link);
    QTRY_VERIFY(status.isHidden()); // the pointer is away from the link
    // On the bus only while it shows an address: hidden, a reader would meet an empty label.
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface *item =
        QAccessible::queryAccessibleInterface(const_cast<QLabel *>(&status));
    QCOMPARE(area->indexOfChild(item), -1);

    QTest::mouseMove(view->focusProxy(), *link);
    QTRY_VERIFY_WITH_TIMEOUT(status.isVisible(), Patience);
    QCOMPARE(status.text(), Local(u"/two"_s));
    QVERIFY(area->indexOfChild(item) >= 0);
    QCOMPARE(area->child(area->indexOfChild(item)), item);
    QCOMPARE(item->text(QAccessible::Name), Local(u"/two"_s));
    // Bottom-left, unless the pointer is there.
    QCOMPARE(status.geometry().bottom(), view->rect().bottom());
    QCOMPARE(status.x(), 0);

    QTest::mouseMove(view->focusProxy(), QPoint(view->width() - 20, 20));
    QTRY_VERIFY_WITH_TIMEOUT(status.isHidden(), Patience);
    QCOMPARE(area->indexOfChild(item), -1);

    // Straight from the link out of the browser area, to the address box.
    QTest::mouseMove(view->focusProxy(), *link);
    QTRY_VERIFY_WITH_TIMEOUT(status.isVisible(), Patience);
    QTest::mouseMove(window->Controls().cmbAdres, QPoint(20, 5));
    QTRY_VERIFY_WITH_TIMEOUT(status.isHidden(), Patience);

    // Nor does a page that goes while the pointer is on its link leave its address behind.
    QTest::mouseMove(view->focusProxy(), *link);
    QTRY_VERIFY_WITH_TIMEOUT(status.isVisible(), Patience);
    window->NavigateToAddress(Local(u"/one"_s));
    QVERIFY(TitleIs(window, u"One"_s));
    QVERIFY(status.isHidden());
}

void TestWebBrowserTools::contextMenuHasNoDeadEntries()
{
    QVERIFY(OpenAt(u"/link"_s, u"Link"_s));
    const TWindow &window = m_window;
    QWebEngineView *view = Browser(window);
    const std::optional<QPoint> link = ElementCentre(view, u"#link"_s);
    QVERIFY(link);
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, *link);
    QTRY_VERIFY_WITH_TIMEOUT(OpenMenu(), Patience);
    const QStringList entries = Entries(OpenMenu());
    OpenMenu()->close();

    for (const QString &kept : {u"Back"_s, u"Forward"_s, u"Reload"_s, u"Open link in new window"_s,
                                u"Save link"_s, u"Copy link address"_s, u"Inspect"_s})
        QVERIFY2(entries.contains(kept),
                 qPrintable(kept + u" missing from "_s + entries.join(u", ")));
    // No tabs in this browser.
    QVERIFY2(!entries.contains(u"Open link in new tab"_s), qPrintable(entries.join(u", ")));
    QCOMPARE(entries.count(u"Inspect"_s), 1);
}

void TestWebBrowserTools::contextMenuOpensAgain()
{
    QVERIFY(OpenAt(u"/link"_s, u"Link"_s));
    QWebEngineView *view = Browser(m_window);
    const std::optional<QPoint> text = ElementCentre(view, u"#text"_s);
    QVERIFY(text);
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, *text + QPoint(0, 40));
    QTRY_VERIFY_WITH_TIMEOUT(OpenMenu(), Patience);
    OpenMenu()->close();
    QTRY_VERIFY(!OpenMenu());

    Evaluate(view->page(), u"getSelection().selectAllChildren(document.getElementById('text'))"_s);
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, *text);
    QTRY_VERIFY_WITH_TIMEOUT(OpenMenu(), Patience);
    QVERIFY2(Entry(OpenMenu(), u"Copy"_s), qPrintable(Entries(OpenMenu()).join(u", ")));
    OpenMenu()->close();
}

void TestWebBrowserTools::contextMenuEntries_data()
{
    QTest::addColumn<QString>("target"); // what is right-clicked
    QTest::addColumn<QString>("entry");
    QTest::newRow("back") << u"#text"_s << u"Back"_s;
    QTest::newRow("reload") << u"#text"_s << u"Reload"_s;
    QTest::newRow("copy link address") << u"#link"_s << u"Copy link address"_s;
    QTest::newRow("copy") << u"#text"_s << u"Copy"_s;
    QTest::newRow("paste") << u"#field"_s << u"Paste"_s;
    QTest::newRow("select all") << u"#field"_s << u"Select all"_s;
    QTest::newRow("open link in new window") << u"#link"_s << u"Open link in new window"_s;
    QTest::newRow("view page source") << u"body"_s << u"View page source"_s;
    QTest::newRow("inspect") << u"#text"_s << u"Inspect"_s;
}

void TestWebBrowserTools::contextMenuEntries()
{
    QFETCH(QString, target);
    QFETCH(QString, entry);
    // A window of its own: after a menu in one row, the engine ignored the next row's clicks
    // on a selection. Within one test the same steps work (contextMenuOpensAgain).
    m_window.reset();
    QVERIFY(OpenAt(u"/link"_s, u"Link"_s));
    const TWindow &window = m_window;
    QWebEngineView *view = Browser(window);
    QWebEnginePage *page = view->page();
    if (entry == u"Copy")
        Evaluate(page,
                 u"getSelection().selectAllChildren(document.getElementById('text')); true"_s);
    if (entry == u"Paste") {
        QGuiApplication::clipboard()->setText(u"pasted"_s);
        Evaluate(page, u"document.getElementById('field').value = ''; true"_s);
    }
    if (entry == u"Select all")
        Evaluate(page, u"document.getElementById('field').value = 'all of it'; true"_s);
    QPoint where(view->width() - 40, view->height() - 40);
    if (target != u"body") {
        const std::optional<QPoint> centre = ElementCentre(view, target);
        QVERIFY(centre);
        where = *centre;
    }
    if (target == u"#field") // as a person does: into the field first
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, where);
    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, where);
    QTRY_VERIFY_WITH_TIMEOUT(OpenMenu(), Patience);
    QMenu *menu = OpenMenu();
    QAction *action = Entry(menu, entry);
    QVERIFY2(action, qPrintable(entry + u" missing from "_s + Entries(menu).join(u", ")));
    QVERIFY(action->isEnabled());
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    const QUrl previous = view->history()->backItem().url();
    action->trigger();
    menu->close();

    if (entry == u"Back") {
        QVERIFY(previous.isValid());
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), previous, Patience);
    } else if (entry == u"Reload") {
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Patience);
        QCOMPARE(m_server.requestCount(u"/link"_s), 2);
    } else if (entry == u"Copy link address") {
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), Local(u"/two"_s));
    } else if (entry == u"Copy") {
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"Plain words"_s);
    } else if (entry == u"Paste") {
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(page, u"document.getElementById('field').value"_s).toString(), u"pasted"_s,
            Patience);
    } else if (entry == u"Select all") {
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(page, u"(f => f.value.substring(f.selectionStart, f.selectionEnd))"
                           u"(document.getElementById('field'))"_s)
                .toString(),
            u"all of it"_s, Patience);
    } else if (entry == u"Open link in new window" || entry == u"View page source") {
        const QString expected = entry == u"Open link in new window"
                                     ? Local(u"/two"_s)
                                     : u"view-source:"_s + Local(u"/link"_s);
        QTRY_COMPARE_WITH_TIMEOUT(OtherBrowsers(window).size(), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(OtherBrowsers(window).constFirst()->url().toString(), expected,
                                  Patience);
        QVERIFY(OtherBrowsers(window).constFirst()->window()->isVisible());
    } else if (entry == u"Inspect") {
        QTRY_VERIFY_WITH_TIMEOUT(Tools(window).DevTools(), Patience);
        QTRY_VERIFY(Tools(window).DevTools()->isVisible());
        QCOMPARE(page->devToolsPage(), Tools(window).DevTools()->ToolsPage());
    } else {
        QFAIL("no check for this entry");
    }
}

void TestWebBrowserTools::devTools_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::newRow("F12") << QKeyCombination(Qt::Key_F12);
    QTest::newRow("Ctrl+Shift+I") << (Qt::CTRL | Qt::SHIFT | Qt::Key_I);
}

void TestWebBrowserTools::devTools()
{
    QFETCH(QKeyCombination, key);
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    QWebEnginePage *page = Browser(window)->page();
    QVERIFY(!page->devToolsPage());

    Press(window, key);
    QTRY_VERIFY_WITH_TIMEOUT(Tools(window).DevTools(), Patience);
    QPointer<TfrmDevTools> tools = Tools(window).DevTools();
    QTRY_VERIFY(tools->isVisible());
    QVERIFY(tools->isWindow());
    QCOMPARE(tools->parentWidget(), window.get());
    QCOMPARE(page->devToolsPage(), tools->ToolsPage());
    QCOMPARE(tools->windowTitle(), u"Developer tools - One"_s);
    // The engine's own tools load in it.
    QTRY_COMPARE_WITH_TIMEOUT(tools->ToolsPage()->url().scheme(), u"devtools"_s, Patience);

    // Closing the tools detaches them from the page.
    tools->close();
    QTRY_VERIFY(!tools);
    QVERIFY(!page->devToolsPage());
    QVERIFY(!Tools(window).DevTools());
}

void TestWebBrowserTools::devToolsCloseWithTheWindow()
{
    QVERIFY(OpenAt(u"/one"_s, u"One"_s));
    const TWindow &window = m_window;
    Press(window, QKeyCombination(Qt::Key_F12));
    QTRY_VERIFY_WITH_TIMEOUT(Tools(window).DevTools(), Patience);
    QPointer<TfrmDevTools> tools = Tools(window).DevTools();
    QTRY_VERIFY(tools->isVisible());

    window->close();
    QTRY_VERIFY(!tools);
    QVERIFY(!Browser(window)->page()->devToolsPage());
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserTools)
#include "tst_webbrowser_tools.moc"
