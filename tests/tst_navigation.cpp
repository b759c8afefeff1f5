// The toolbar's navigation commands and the window's F5, against the real engine.

#include "ui_unKelmPreviewBrowser.h"
#include "unAddressHistory.h"
#include "unWebBrowser.h"
#include "unWindowFixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::TMessageBoxWatcher;

namespace {

// Counts the key presses a widget itself receives.
class TKeySeen final : public QObject
{
public:
    explicit TKeySeen(QObject *parent) : QObject(parent) {}
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent *>(event)->key());
        return false;
    }
};

} // namespace

class TestNavigation final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void backAndForward();
    void refreshRequestsAgain();
    void stopEndsASlowLoad();
    void homeOpensPlainHttpAndRecordsNothing();
    void f5InAddressBoxRefreshesAndBoxSeesTheKey_data();
    void f5InAddressBoxRefreshesAndBoxSeesTheKey();
    void gateHoldsUntilAnAddressIsOpened();
    void failureMessageAndTheWindowCarriesOn_data();
    void failureMessageAndTheWindowCarriesOn();

private:
    void WaitForCaption(TfrmKelmPreviewBrowser &window, const QString &title);
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow() { return m_fixture.OpenWindow(); }
    QString Local(const QString &path) const { return m_fixture.Local(path); }

    enginetest::TWindowFixture m_fixture;
    TTestServer &m_server = m_fixture.Server;
};

void TestNavigation::initTestCase()
{
    QVERIFY(m_fixture.Start(this));

    // Never from a cache: every visit has to reach the server to be seen.
    const auto uncached = [](const QByteArray &title) {
        return [title](const TTestRequest &) {
            TTestResponse response = TTestResponse::page(Page(title));
            response.setHeader("Cache-Control", "no-store");
            return response;
        };
    };
    // The home page (plain http) has a title of its own, so the caption shows its arrival.
    m_server.route(u"/"_s, [uncached](const TTestRequest &request) {
        return uncached(request.secure ? "Start" : "Home")(request);
    });
    m_server.route(u"/one"_s, uncached("One"));
    m_server.route(u"/two"_s, uncached("Two"));
    m_server.route(u"/slow"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page(Page("Slow"));
        response.hold = true;
        return response;
    });
}

void TestNavigation::init()
{
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestNavigation::cleanup()
{
    m_fixture.LeaveFolder();
}

void TestNavigation::WaitForCaption(TfrmKelmPreviewBrowser &window, const QString &title)
{
    QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), u"Tamberly Preview Browser + "_s + title,
                              LoadTimeout);
}

void TestNavigation::backAndForward()
{
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    WaitForCaption(*window, u"Start"_s);
    window->NavigateToAddress(Local(u"/one"_s));
    WaitForCaption(*window, u"One"_s);
    window->NavigateToAddress(Local(u"/two"_s));
    WaitForCaption(*window, u"Two"_s);

    QTest::mouseClick(ui.tlbTerug, Qt::LeftButton);
    WaitForCaption(*window, u"One"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/one"_s), 2, LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), Local(u"/one"_s));

    QTest::mouseClick(ui.tlbVerder, Qt::LeftButton);
    WaitForCaption(*window, u"Two"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/two"_s), 2, LoadTimeout);
    QVERIFY(ui.tlbTerug->isEnabled());
    QVERIFY(ui.tlbVerder->isEnabled()); // nothing to go forward to, and still enabled
}

void TestNavigation::refreshRequestsAgain()
{
    auto window = OpenWindow();
    window->NavigateToAddress(Local(u"/one"_s));
    WaitForCaption(*window, u"One"_s);
    QCOMPARE(m_server.requestCount(u"/one"_s), 1);
    QTest::mouseClick(window->Controls().tlbVernieuwen, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/one"_s), 2, LoadTimeout);
}

void TestNavigation::stopEndsASlowLoad()
{
    auto window = OpenWindow();
    WaitForCaption(*window, u"Start"_s);
    QSignalSpy finished(window->Controls().WebBrowser, &QWebEngineView::loadFinished);
    window->NavigateToAddress(Local(u"/slow"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(u"/slow"_s), 1, LoadTimeout);

    QTest::mouseClick(window->Controls().tlbStop, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, LoadTimeout);
    QCOMPARE(finished.constFirst().constFirst().toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.heldCount(u"/slow"_s), 0, LoadTimeout); // gave up
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + Start"_s);
}

void TestNavigation::homeOpensPlainHttpAndRecordsNothing()
{
    auto window = OpenWindow();
    WaitForCaption(*window, u"Start"_s);
    const QString history = m_fixture.HistoryPath();
    QFile file(history);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    m_server.clear();

    QTest::mouseClick(window->Controls().tlbHome, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 1, LoadTimeout);
    const TTestRequest request = m_server.requests(u"/"_s).constFirst();
    QVERIFY(!request.secure);
    QCOMPARE(request.host, u"www.tamberly.test"_s);
    WaitForCaption(*window, u"Home"_s);
    QCOMPARE(window->Controls().cmbAdres->currentText(), u"http://www.tamberly.test/"_s);
    QCOMPARE(window->History().rowCount(), 1);
    QCOMPARE(window->History().IndexOf(u"http://www.tamberly.test"_s), -1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestNavigation::f5InAddressBoxRefreshesAndBoxSeesTheKey_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F5") << Qt::KeyboardModifiers();
    QTest::newRow("Shift+F5") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+F5") << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestNavigation::f5InAddressBoxRefreshesAndBoxSeesTheKey()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    auto window = OpenWindow();
    WaitForCaption(*window, u"Start"_s);
    QCOMPARE(m_server.requestCount(u"/"_s), 1);

    QComboBox *box = window->Controls().cmbAdres;
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    auto *seen = new TKeySeen(box);
    QApplication::focusWidget()->installEventFilter(seen);
    QSignalSpy finished(window->Controls().WebBrowser, &QWebEngineView::loadFinished);
    QTest::keyClick(window->windowHandle(), Qt::Key_F5, modifiers);

    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, LoadTimeout);
    QCOMPARE(m_server.requestCount(u"/"_s), 2); // once, not twice
    QCOMPARE(seen->keys.count(Qt::Key_F5), 1);
    QVERIFY(box->hasFocus());
}

void TestNavigation::gateHoldsUntilAnAddressIsOpened()
{
    // Reading the history fails, so start-up opens nothing and the gate stays shut.
    QVERIFY(m_fixture.BlockHistory());
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    QVERIFY(!window->OpenSite());

    QTest::mouseClick(ui.tlbHome, Qt::LeftButton);
    WaitForCaption(*window, u"Home"_s);
    QCOMPARE(m_server.requestCount(u"/"_s), 1);
    QVERIFY(!window->OpenSite()); // Home opens no gate

    const enginetest::TAskedPages asked(ui.WebBrowser->page());
    for (QToolButton *button : {ui.tlbTerug, ui.tlbVerder, ui.tlbStop, ui.tlbVernieuwen})
        QTest::mouseClick(button, Qt::LeftButton);

    // F5 works without the gate. Had Refresh reloaded, the engine would have asked for the
    // page before F5 did.
    ui.cmbAdres->setFocus();
    QTRY_VERIFY(ui.cmbAdres->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 2, LoadTimeout);
    QCOMPARE(asked.Urls(), QList<QUrl>{QUrl(u"http://www.tamberly.test/"_s)});
    QCOMPARE(m_server.requests().size() - m_server.requestCount(u"/favicon.ico"_s), 2);
}

void TestNavigation::failureMessageAndTheWindowCarriesOn_data()
{
    QTest::addColumn<bool>("general");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("general failure: the command's message")
        << true << u"Er is een fout opgetreden: verbinding verbroken"_s << QMessageBox::NoIcon;
    QTest::newRow("any other failure: the default report")
        << false << u"Unknown failure"_s << QMessageBox::Critical;
}

void TestNavigation::failureMessageAndTheWindowCarriesOn()
{
    QFETCH(bool, general);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    auto window = OpenWindow();
    WaitForCaption(*window, u"Start"_s);
    m_server.clear();

    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    TfrmKelmPreviewBrowser::Guarded([general] {
        if (general)
            throw std::runtime_error("verbinding verbroken");
        throw 42;
    });
    QCOMPARE(answerer.Shown().size(), 1);
    const auto shown = answerer.Shown().constFirst();
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.title, u"Tamberly Preview Browser"_s);
    QCOMPARE(shown.icon, icon);
    QCOMPARE(shown.buttons, 1);
    QVERIFY(shown.modal);

    // Carrying on: nothing is left blocking the window, and its next command reaches the
    // engine as before.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(window->OpenSite());
    QTest::mouseClick(window->Controls().tlbHome, Qt::LeftButton);
    WaitForCaption(*window, u"Home"_s);
    QCOMPARE(m_server.requestCount(u"/"_s), 1);
    QCOMPARE(answerer.Shown().size(), 1);
}

TAMBERLY_ENGINE_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
