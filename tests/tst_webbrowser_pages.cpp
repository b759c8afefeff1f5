// Pages the control shows by itself: a PDF in the engine's own viewer, and a notice when a
// page's process dies, after which Refresh brings the page back.

#include "ui_unKelmPreviewBrowser.h"
#include "unControlFixture.h"
#include "unFiles.h"
#include "unWebBrowser.h"

#include <QSignalSpy>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using enginetest::Evaluate;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::WaitForLoad;

// Lets the status travel in a QVariant, which both the test's data column and the arguments kept
// by QSignalSpy need.
Q_DECLARE_METATYPE(QWebEnginePage::RenderProcessTerminationStatus)

namespace {

// A one-page PDF with a line of text, its cross-reference table counted out.
QByteArray TinyPdf()
{
    // The stream's only content: picks font F1 at 24 points, moves to (20, 100) and draws the
    // word. The stream's /Length is taken from this text, 39 bytes, so the text can change without
    // a count going stale.
    const QByteArray text = "BT /F1 24 Tf 20 100 Td (Tamberly) Tj ET";
    // Object numbers are positions in this list plus one, and the references inside the strings
    // rely on that: "2 0 R" is the second entry, the page tree. Putting an entry in between means
    // renumbering the references after it.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where "N 0 obj" begins. The
        // header line is 9 bytes long, so object 1 starts at 9; that object takes 49 bytes, so
        // object 2 starts at 58.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes entry 0, the head of the free list, which each table must have: five
    // objects give "0 6". The trailer's /Size is the same number.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // An entry must be exactly 20 bytes, as readers find entry N by multiplying. Ten digits, a
    // space, five digits, a space, the letter, a space and the newline make 20, so the space
    // before the newline has to stay. Offset 9 becomes "0000000009 00000 n".
    for (const qsizetype offset : std::as_const(offsets))
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

class TestWebBrowserPages final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pdfIsShownNotDownloaded();
    void deadPageIsReplacedByANoticeAndRefreshBringsItBack_data();
    void deadPageIsReplacedByANoticeAndRefreshBringsItBack();
    void goingBackLeavesTheNoticeBehind();

private:
    testfiles::TTemporaryHome m_home;
    enginetest::TWindowFixture m_fixture;
    // Bound to a member of m_fixture, so it has to be declared after it: members are initialised
    // in the order they are declared.
    TTestServer &m_server = m_fixture.Server;
};

void TestWebBrowserPages::initTestCase()
{
    qRegisterMetaType<QWebEnginePage::RenderProcessTerminationStatus>();
    // Should a PDF turn into a download after all, it lands here.
    QVERIFY(m_home.Enter());

    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    m_server.setPage(u"/tiny.pdf"_s, TinyPdf(), "application/pdf");
    m_server.setPage(u"/before"_s, Page("Before"));
    // With no-store the engine may not answer from its cache, so a reload of this page shows up as
    // a request at the server. The tests count those requests to tell a real load from a page
    // merely shown again.
    m_server.route(u"/victim"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page(Page("Victim"));
        response.setHeader("Cache-Control", "no-store");
        return response;
    });
}

void TestWebBrowserPages::init()
{
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestWebBrowserPages::cleanup()
{
    m_fixture.LeaveFolder();
}

void TestWebBrowserPages::pdfIsShownNotDownloaded()
{
    auto window = m_fixture.OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    QVERIFY(WaitForLoad(browser, u"Start"_s));
    // Set up before the navigation, so a download asked for at any moment of it is counted by the
    // check at the end.
    QSignalSpy downloads(m_fixture.Profile->Engine(), &QWebEngineProfile::downloadRequested);

    const QString address = m_fixture.Local(u"/tiny.pdf"_s);
    window->NavigateToAddress(address);
    // The engine's viewer is the page now.
    QTRY_COMPARE_WITH_TIMEOUT(
        Evaluate(browser->page(), u"(document.querySelector('embed') || {}).type || ''"_s)
            .toString(),
        u"application/pdf"_s, LoadTimeout);
    // The address stays the PDF's own, although what the engine shows is its viewer's page around
    // it.
    QCOMPARE(browser->LocationURL(), address);
    // The viewer names the page after the file, at first with the host in front.
    QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().endsWith(u"/tiny.pdf"_s) ||
                                 window->windowTitle() == u"Tamberly Preview Browser + tiny.pdf",
                             LoadTimeout);
    QCOMPARE(downloads.size(), 0);
    // The viewer has to make do with the one response; a second request would mean the file was
    // fetched again for it.
    QCOMPARE(m_server.requestCount(u"/tiny.pdf"_s), 1);
}

void TestWebBrowserPages::deadPageIsReplacedByANoticeAndRefreshBringsItBack_data()
{
    QTest::addColumn<bool>("crash");
    QTest::addColumn<QWebEnginePage::RenderProcessTerminationStatus>("status");
    QTest::addColumn<bool>("toolbar"); // else the engine's own reload, as its menu has it
    // The two rows end the process in different ways, and the engine reports each with a status of
    // its own: a crash from within, and SIGKILL from outside. Each row also takes another way
    // back, so both the window's button and the engine's action are covered.
    QTest::newRow("crashed, Refresh on the toolbar")
        << true << QWebEnginePage::CrashedTerminationStatus << true;
    QTest::newRow("killed, reload from the page's menu")
        << false << QWebEnginePage::KilledTerminationStatus << false;
}

void TestWebBrowserPages::deadPageIsReplacedByANoticeAndRefreshBringsItBack()
{
    QFETCH(bool, crash);
    QFETCH(QWebEnginePage::RenderProcessTerminationStatus, status);
    QFETCH(bool, toolbar);

    auto window = m_fixture.OpenWindow();
    const auto &ui = window->Controls();
    TWebBrowser *browser = ui.WebBrowser;
    const QString address = m_fixture.Local(u"/victim"_s);
    window->NavigateToAddress(address);
    QVERIFY(WaitForLoad(browser, u"Victim"_s));
    // The counts in this test are absolute, so each row relies on starting with the server's count
    // at zero: 1 for this load, 2 after the notice, 3 after the last Refresh.
    QCOMPARE(m_server.requestCount(u"/victim"_s), 1);

    QSignalSpy died(browser, &QWebEngineView::renderProcessTerminated);
    if (crash) {
        // Loaded on the page directly, not through the window's address box. The checks below
        // still want the address of the page that died, not this one.
        browser->page()->load(QUrl(u"chrome://crash"_s));
    } else {
        const qint64 pid = browser->page()->renderProcessPid();
        // Must hold before the kill: a pid of 0 would send the signal to the test's own process
        // group.
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(died.size(), 1, LoadTimeout);
    QCOMPARE(died.constFirst().constFirst().value<QWebEnginePage::RenderProcessTerminationStatus>(),
             status);

    // The notice is a page that loads after the signal, so its title has to be waited for. Once it
    // is there, the address checks below show that it did not put an address of its own in place
    // of the dead page's.
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(),
                              u"Tamberly Preview Browser + This page stopped working"_s,
                              LoadTimeout);
    QCOMPARE(browser->LocationURL(), address);
    QCOMPARE(ui.cmbAdres->currentText(), address);
    QVERIFY(Evaluate(browser->page(), u"document.body.innerText"_s)
                .toString()
                .contains(u"Refresh to load it again"_s));

    // The page that died, not the notice, comes back.
    if (toolbar)
        QTest::mouseClick(ui.tlbVernieuwen, Qt::LeftButton);
    else
        browser->pageAction(QWebEnginePage::Reload)->trigger();
    QVERIFY(WaitForLoad(browser, u"Victim"_s));
    // Exactly one request more: reloading the notice itself would have left the count at 1.
    QCOMPARE(m_server.requestCount(u"/victim"_s), 2);
    QCOMPARE(browser->LocationURL(), address);
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + Victim"_s);

    // And Refresh is a plain reload again.
    QTest::mouseClick(ui.tlbVernieuwen, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/victim"_s), 3, LoadTimeout);
}

// The history grows to the start page, Before, Victim and then the notice. The first Back leads
// from the notice to Victim, and the second to Before.
void TestWebBrowserPages::goingBackLeavesTheNoticeBehind()
{
    auto window = m_fixture.OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    const QString before = m_fixture.Local(u"/before"_s);
    window->NavigateToAddress(before);
    QVERIFY(WaitForLoad(browser, u"Before"_s));
    window->NavigateToAddress(m_fixture.Local(u"/victim"_s));
    QVERIFY(WaitForLoad(browser, u"Victim"_s));
    QSignalSpy died(browser, &QWebEngineView::renderProcessTerminated);
    QCOMPARE(::kill(pid_t(browser->page()->renderProcessPid()), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(died.size(), 1, LoadTimeout);
    // Back must not be triggered earlier: until the notice has loaded, it would start from another
    // place in the history.
    QVERIFY(WaitForLoad(browser, u"This page stopped working"_s));

    // Back, as the keys and the page's menu go (not the window's button), to the page before
    // the one that died: the control's address and Refresh follow the page shown.
    browser->pageAction(QWebEnginePage::Back)->trigger();
    QVERIFY(WaitForLoad(browser, u"Victim"_s));
    browser->pageAction(QWebEnginePage::Back)->trigger();
    QVERIFY(WaitForLoad(browser, u"Before"_s));
    QCOMPARE(browser->LocationURL(), before);
    QCOMPARE(window->Controls().cmbAdres->currentText(), before);
    // Noted only now, because going back may itself have fetched either page again. From here on
    // only the difference that Refresh makes counts: one more for Before, none for Victim.
    const int victimRequests = m_server.requestCount(u"/victim"_s);
    const int beforeRequests = m_server.requestCount(u"/before"_s);
    QTest::mouseClick(window->Controls().tlbVernieuwen, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/before"_s), beforeRequests + 1, LoadTimeout);
    QCOMPARE(m_server.requestCount(u"/victim"_s), victimRequests);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserPages)
#include "tst_webbrowser_pages.moc"
