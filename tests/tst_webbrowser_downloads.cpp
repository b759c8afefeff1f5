// Downloads: taken without a prompt into the user's Downloads folder, never over a file that
// is there, and shown in the control's download list.
//
// The Downloads folder is that of a temporary home, where QStandardPaths finds
// "<home>/Downloads".

#include "ui_unDownloadItem.h"
#include "ui_unKelmPreviewBrowser.h"
#include "unControlFixture.h"
#include "unDownloadItem.h"
#include "unDownloadManager.h"
#include "unDownloads.h"
#include "unFiles.h"
#include "unWebBrowser.h"

#include <QDesktopServices>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <tuple>

using namespace Qt::StringLiterals;
using enginetest::ClickElement;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::WaitUntil;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// What the desktop was asked to open.
class TOpenedUrls final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Urls;

public slots:
    void Open(const QUrl &url) { Urls.append(url); }
};

TTestResponse Attachment(const QByteArray &name, const QByteArray &body)
{
    TTestResponse response = TTestResponse::page(body, "application/octet-stream");
    response.setHeader("Content-Disposition", "attachment; filename=\"" + name + '"');
    response.setHeader("Cache-Control", "no-store");
    return response;
}

} // namespace

class TestWebBrowserDownloads final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void freeFileName_data();
    void freeFileName();
    void downloadIsSavedWithoutAsking_data();
    void downloadIsSavedWithoutAsking();
    void acceptedOnceWhateverSharesTheProfile();
    void unfinishedDownload_data();
    void unfinishedDownload();
    void savePageAndLinkFromTheContextMenu_data();
    void savePageAndLinkFromTheContextMenu();

private:
    TDownloadManager &Manager() const { return m_fixture.Profile->Downloads(); }
    // The list's row for the download of that file name, once it is there.
    TDownloadItem *WaitForItem(const QString &name) const;
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow();

    testfiles::TTemporaryHome m_home;
    QString m_downloads;
    TOpenedUrls m_opened;
    enginetest::TWindowFixture m_fixture;
    TTestServer &m_server = m_fixture.Server;
};

void TestWebBrowserDownloads::initTestCase()
{
    QVERIFY(m_home.Enter());
    m_downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QCOMPARE(m_downloads, m_home.FilePath(u"Downloads"_s));
    QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "Open");

    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    m_server.setPage(u"/files"_s,
                     "<!doctype html><html><head><title>Files</title></head><body>"
                     "<a id=\"link\" href=\"/page.html\" style=\"display:block;width:300px;"
                     "height:40px\">a page</a></body></html>");
    m_server.setPage(u"/page.html"_s, Page("Linked"));
    m_server.route(u"/report"_s,
                   [](const TTestRequest &) { return Attachment("report.txt", "report body"); });
    // Starts, then waits for bytes that never come.
    m_server.route(u"/stalled"_s, [](const TTestRequest &) {
        TTestResponse response = Attachment("stalled.bin", QByteArray(1000, 'x'));
        response.setHeader("Content-Length", "1000000");
        return response;
    });
    // Breaks off in the middle.
    m_server.route(u"/broken"_s, [](const TTestRequest &) {
        TTestResponse response = Attachment("broken.bin", QByteArray(1000, 'x'));
        response.setHeader("Content-Length", "1000000");
        response.setHeader("Connection", "close");
        return response;
    });
}

void TestWebBrowserDownloads::init()
{
    enginetest::FailOnConnectWarnings();
    QVERIFY(m_fixture.EnterNewFolder());
    QDir(m_downloads).removeRecursively();
    m_opened.Urls.clear();
}

void TestWebBrowserDownloads::cleanup()
{
    m_fixture.LeaveFolder();
}

void TestWebBrowserDownloads::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(u"file"_s);
}

std::unique_ptr<TfrmKelmPreviewBrowser> TestWebBrowserDownloads::OpenWindow()
{
    auto window = m_fixture.OpenWindow();
    if (!WaitUntil([&] { return window->windowTitle() == u"Tamberly Preview Browser + Start"; }))
        qWarning("start page did not load");
    return window;
}

TDownloadItem *TestWebBrowserDownloads::WaitForItem(const QString &name) const
{
    TDownloadItem *found = nullptr;
    std::ignore = WaitUntil([&] {
        if (!Manager().Window())
            return false;
        for (TDownloadItem *item : Manager().Window()->Items()) {
            if (item->Controls().lblName->text() == name)
                found = item;
        }
        return found != nullptr;
    });
    return found;
}

void TestWebBrowserDownloads::freeFileName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << QStringList() << u"a.txt"_s << u"a.txt"_s;
    QTest::newRow("there") << QStringList{u"a.txt"_s} << QStringList() << u"a.txt"_s
                           << u"a (1).txt"_s;
    QTest::newRow("numbered one there too")
        << QStringList{u"a.txt"_s, u"a (1).txt"_s} << QStringList() << u"a.txt"_s << u"a (2).txt"_s;
    QTest::newRow("taken by a running download")
        << QStringList{u"a.txt"_s} << QStringList{u"a (1).txt"_s} << u"a.txt"_s << u"a (2).txt"_s;
    QTest::newRow("no extension") << QStringList{u"README"_s} << QStringList() << u"README"_s
                                  << u"README (1)"_s;
    QTest::newRow("double extension")
        << QStringList{u"src.tar.gz"_s} << QStringList() << u"src.tar.gz"_s << u"src (1).tar.gz"_s;
    QTest::newRow("leading dot") << QStringList{u".profile"_s} << QStringList() << u".profile"_s
                                 << u".profile (1)"_s;
    QTest::newRow("folders stripped")
        << QStringList() << QStringList() << u"../../x.txt"_s << u"x.txt"_s;
    QTest::newRow("no name") << QStringList() << QStringList() << QString() << u"download"_s;
}

void TestWebBrowserDownloads::freeFileName()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &file : existing)
        QVERIFY(WriteFile(folder.filePath(file), "old"));
    for (QString &file : taken)
        file = folder.filePath(file);
    QCOMPARE(TDownloadManager::FreeFileName(folder.path(), name, taken), expected);
}

void TestWebBrowserDownloads::downloadIsSavedWithoutAsking_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new name") << QStringList() << u"report.txt"_s;
    QTest::newRow("name taken") << QStringList{u"report.txt"_s} << u"report (1).txt"_s;
    QTest::newRow("numbered name taken too")
        << QStringList{u"report.txt"_s, u"report (1).txt"_s} << u"report (2).txt"_s;
}

void TestWebBrowserDownloads::downloadIsSavedWithoutAsking()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(m_downloads));
    for (const QString &file : existing)
        QVERIFY(WriteFile(QDir(m_downloads).filePath(file), "keep me"));

    auto window = OpenWindow();
    window->Controls().WebBrowser->Navigate(m_fixture.Local(u"/report"_s));
    TDownloadItem *item = WaitForItem(expected);
    QVERIFY(item);
    const QString path = QDir(m_downloads).filePath(expected);
    QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Done"_s, LoadTimeout);
    QCOMPARE(ReadFile(path), "report body");
    for (const QString &file : existing)
        QCOMPARE(ReadFile(QDir(m_downloads).filePath(file)), "keep me");
    QCOMPARE(item->FilePath(), path);

    // The page stays; the list shows what came of it.
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + Start"_s);
    TfrmDownloads *list = Manager().Window();
    QVERIFY(list->isVisible());
    QVERIFY(list->isWindow());
    QCOMPARE(list->parentWidget(), window.get());
    const auto &controls = item->Controls();
    QCOMPARE(controls.prgProgress->value(), controls.prgProgress->maximum());
    QVERIFY(!controls.btnCancel->isEnabled());
    QVERIFY(controls.btnOpen->isEnabled());

    QTest::mouseClick(controls.btnOpen, Qt::LeftButton);
    QTest::mouseClick(controls.btnOpenFolder, Qt::LeftButton);
    QCOMPARE(m_opened.Urls,
             (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(m_downloads)}));
}

void TestWebBrowserDownloads::acceptedOnceWhateverSharesTheProfile()
{
    auto first = OpenWindow();
    auto second = OpenWindow();
    const qsizetype before = Manager().Downloads().size();
    second->Controls().WebBrowser->Navigate(m_fixture.Local(u"/report"_s));
    TDownloadItem *item = WaitForItem(u"report.txt"_s);
    QVERIFY(item);
    QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Done"_s, LoadTimeout);
    QCOMPARE(Manager().Downloads().size(), before + 1);
    QCOMPARE(QDir(m_downloads).entryList(QDir::Files), QStringList{u"report.txt"_s});
    QCOMPARE(m_server.requestCount(u"/report"_s), 1);
}

void TestWebBrowserDownloads::unfinishedDownload_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QWebEngineDownloadRequest::DownloadState>("engineState");
    QTest::newRow("cancelled by the person")
        << u"/stalled"_s << u"stalled.bin"_s << true << u"Cancelled"_s
        << QWebEngineDownloadRequest::DownloadCancelled;
    QTest::newRow("broken off by the server")
        << u"/broken"_s << u"broken.bin"_s << false << u"Failed: "_s
        << QWebEngineDownloadRequest::DownloadInterrupted;
}

void TestWebBrowserDownloads::unfinishedDownload()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, cancel);
    QFETCH(QString, state);
    QFETCH(QWebEngineDownloadRequest::DownloadState, engineState);

    auto window = OpenWindow();
    window->Controls().WebBrowser->Navigate(m_fixture.Local(path));
    TDownloadItem *item = WaitForItem(name);
    QVERIFY(item);
    if (cancel) {
        QTRY_COMPARE_WITH_TIMEOUT(item->Download()->receivedBytes(), 1000, LoadTimeout);
        QCOMPARE(item->StateText(), u"In progress"_s);
        QVERIFY(item->Controls().btnCancel->isEnabled());
        QVERIFY(!item->Controls().btnOpen->isEnabled());
        QTest::mouseClick(item->Controls().btnCancel, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(item->Download()->state(), engineState, LoadTimeout);
    QVERIFY2(item->StateText().startsWith(state), qPrintable(item->StateText()));
    QVERIFY(!item->Controls().btnCancel->isEnabled());
    QVERIFY(!item->Controls().btnOpen->isEnabled());
    // However often the engine tried again, it is one download in one row.
    const QList<TDownloadItem *> items = Manager().Window()->Items();
    QCOMPARE(std::count_if(items.cbegin(), items.cend(),
                           [&](const TDownloadItem *row) {
                               return row->Download() && row->Download()->url().path() == path;
                           }),
             1);
}

void TestWebBrowserDownloads::savePageAndLinkFromTheContextMenu_data()
{
    QTest::addColumn<QWebEnginePage::WebAction>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("save page") << QWebEnginePage::SavePage << u"Files.mhtml"_s
                               << QByteArray("a page");
    QTest::newRow("save link") << QWebEnginePage::DownloadLinkToDisk << u"page.html"_s
                               << QByteArray("<title>Linked</title>");
}

void TestWebBrowserDownloads::savePageAndLinkFromTheContextMenu()
{
    QFETCH(QWebEnginePage::WebAction, action);
    QFETCH(QString, name);
    QFETCH(QByteArray, contains);

    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    window->NavigateToAddress(m_fixture.Local(u"/files"_s));
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), u"Files"_s, LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!browser->page()->isLoading(), LoadTimeout);
    QVERIFY(ClickElement(browser, u"#link"_s, Qt::RightButton));
    QTRY_VERIFY_WITH_TIMEOUT(browser->lastContextMenuRequest() &&
                                 !browser->lastContextMenuRequest()->linkUrl().isEmpty(),
                             LoadTimeout);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(widget))
            menu->close();
    }
    browser->pageAction(action)->trigger();

    TDownloadItem *item = WaitForItem(name);
    QVERIFY(item);
    QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Done"_s, LoadTimeout);
    const QByteArray saved = ReadFile(QDir(m_downloads).filePath(name));
    QVERIFY2(saved.contains(contains), saved.left(300).constData());
    QCOMPARE(browser->title(), u"Files"_s);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserDownloads)
#include "tst_webbrowser_downloads.moc"
