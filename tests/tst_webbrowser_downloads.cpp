// Downloads: taken without a prompt into the user's Downloads folder (never the home folder
// itself), under a safe name, never over a file that is there, and shown in the control's
// download list, which asks before a file that can run code is opened and shows page text as
// plain text.
//
// The Downloads folder is that of a temporary home, where QStandardPaths finds
// "<home>/Downloads", or what "<home>/.config/user-dirs.dirs" says, read at every download.
// The list asks and opens through the stand-in prompts; nothing reaches the real desktop.

#include "ui_unDownloadItem.h"
#include "ui_unKelmPreviewBrowser.h"
#include "unAddresses.h"
#include "unControlFixture.h"
#include "unDialogPrompts.h"
#include "unDownloadItem.h"
#include "unDownloadManager.h"
#include "unDownloads.h"
#include "unFiles.h"
#include "unWebBrowser.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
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

TTestResponse Download(const QByteArray &contentDisposition, const QByteArray &body)
{
    TTestResponse response = TTestResponse::page(body, "application/octet-stream");
    if (!contentDisposition.isEmpty())
        response.setHeader("Content-Disposition", contentDisposition);
    response.setHeader("Cache-Control", "no-store");
    return response;
}

TTestResponse Attachment(const QByteArray &name, const QByteArray &body)
{
    return Download("attachment; filename=\"" + name + '"', body);
}

// An ELF program's header, as an AppImage marks it.
QByteArray AppImage()
{
    QByteArray header(256, '\0');
    header.replace(0, 7,
                   "\x7f"
                   "ELF\x02\x01\x01");
    header.replace(8, 3, "AI\x02");
    header[16] = '\x02';
    header[18] = '\x3e';
    header[20] = '\x01';
    return header;
}

// A whole 1x1 PNG picture.
QByteArray Png()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwA"
        "ChwGA60e6kgAAAABJRU5ErkJggg==");
}

// What the person reads in a tooltip: rich text rendered, as Qt shows it.
QString ShownToolTip(const QString &toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

// Hidden entries of a folder.
QStringList HiddenEntries(const QString &folder)
{
    return QDir(folder).entryList({u".*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot);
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

    void downloadIsSavedWithoutAsking_data();
    void downloadIsSavedWithoutAsking();
    void acceptedOnceWhateverSharesTheProfile();
    void unfinishedDownload_data();
    void unfinishedDownload();
    void savePageAndLinkFromTheContextMenu_data();
    void savePageAndLinkFromTheContextMenu();
    void hostileNamesAreCleaned_data();
    void hostileNamesAreCleaned();
    void downloadsFolderIsHome_data();
    void downloadsFolderIsHome();
    void enginesFirstBytesStayOutOfHome();
    void runnableFilesAskFirst_data();
    void runnableFilesAskFirst();
    void answersToTheQuestion_data();
    void answersToTheQuestion();
    void systemQuestion_data();
    void systemQuestion();
    void systemDesktopOpens();
    void downloadSite_data();
    void downloadSite();
    void pageTextIsPlainInTheList_data();
    void pageTextIsPlainInTheList();

private:
    TDownloadManager &Manager() const { return m_fixture.Profile->Downloads(); }
    // The list's row for the download of that file name, once it is there.
    // The list's row for a download of that file name started in this test, once it is there.
    TDownloadItem *WaitForItem(const QString &name) const;
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow();
    // Downloads what the server sends for that path and waits until the list shows it done.
    TDownloadItem *DownloadDone(TfrmKelmPreviewBrowser &window, const QString &address,
                                const QString &name);
    // What "<home>/.config/user-dirs.dirs" says the Downloads folder is ("$HOME/..."); none
    // for an empty value.
    [[nodiscard]] bool SetDownloadsLocation(const QByteArray &value);

    testfiles::TTemporaryHome m_home;
    QString m_downloads;
    TOpenedUrls m_opened;
    enginetest::TTestPrompts m_prompts;
    // The downloads of the tests before.
    QList<quint32> m_earlier;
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
    m_fixture.Profile->SetPrompts(&m_prompts);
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

    // Names a server or a page proposes.
    m_server.route(u"/hidden"_s, [](const TTestRequest &) {
        return Attachment(".bash_aliases", "alias ls='echo owned'\n");
    });
    m_server.route(u"/bidi"_s, [](const TTestRequest &) {
        // Shown as "reportexe.pdf".
        return Download("attachment; filename*=UTF-8''report%E2%80%AEfdp.exe", "MZ not really");
    });
    m_server.route(
        u"/up"_s, [](const TTestRequest &) { return Attachment("../../.bashrc", "echo owned\n"); });
    m_server.route(u"/reserved"_s,
                   [](const TTestRequest &) { return Attachment("con.txt", "console"); });
    m_server.route(u"/.hidden-by-address"_s,
                   [](const TTestRequest &) { return Download({}, "by address"); });
    m_server.setPage(u"/links"_s,
                     "<!doctype html><html><head><title>Links</title></head><body>"
                     "<a id=\"profile\" download=\".profile\" href=\"/plain\" "
                     "style=\"display:block;width:300px;height:40px\">profile</a></body></html>");
    m_server.setPage(u"/plain"_s, "export PATH=.:$PATH\n", "text/plain");
    m_server.setPage(u"/titled"_s, Page(".bashrc"));
    m_server.setPage(u"/titled-con"_s, Page("con"));
    m_server.route(u"/entities"_s, [](const TTestRequest &) {
        return Attachment("&lt;font size=7 color=red&gt;big &amp; bold.txt", "entities");
    });
    m_server.route(u"/markup"_s, [](const TTestRequest &) {
        return Attachment("<font size=7 color=red>big.txt", "markup");
    });
}

void TestWebBrowserDownloads::init()
{
    enginetest::FailOnConnectWarnings();
    QVERIFY(m_fixture.EnterNewFolder());
    QVERIFY(SetDownloadsLocation({}));
    QFile::remove(m_downloads); // a test's file or link in its place
    QDir(m_downloads).removeRecursively();
    m_opened.Urls.clear();
    m_prompts.RunAnswer = TRunAnswer::Cancel;
    m_prompts.RunsAsked.clear();
    m_prompts.Opened.clear();
    m_earlier.clear();
    for (const QWebEngineDownloadRequest *download : Manager().Downloads())
        m_earlier.append(download->id());
}

void TestWebBrowserDownloads::cleanup()
{
    m_fixture.LeaveFolder();
    QVERIFY(SetDownloadsLocation({}));
    // Everything went through the stand-in: the real desktop opened nothing.
    QCOMPARE(m_opened.Urls, QList<QUrl>());
}

void TestWebBrowserDownloads::cleanupTestCase()
{
    m_fixture.Profile->SetPrompts(nullptr);
    QDesktopServices::unsetUrlHandler(u"file"_s);
}

bool TestWebBrowserDownloads::SetDownloadsLocation(const QByteArray &value)
{
    const QString file = m_home.FilePath(u".config/user-dirs.dirs"_s);
    if (value.isEmpty())
        return !QFileInfo::exists(file) || QFile::remove(file);
    return QDir().mkpath(QFileInfo(file).path()) &&
           WriteFile(file, "XDG_DOWNLOAD_DIR=\"" + value + "\"\n");
}

TDownloadItem *TestWebBrowserDownloads::DownloadDone(TfrmKelmPreviewBrowser &window,
                                                     const QString &address, const QString &name)
{
    window.Controls().WebBrowser->Navigate(address);
    TDownloadItem *item = WaitForItem(name);
    if (!item) {
        qWarning("no download %s in the list", qPrintable(name));
        return nullptr;
    }
    if (!WaitUntil([&] { return item->StateText() == u"Done"; })) {
        qWarning("download %s: %s", qPrintable(name), qPrintable(item->StateText()));
        return nullptr;
    }
    return item;
}

std::unique_ptr<TfrmKelmPreviewBrowser> TestWebBrowserDownloads::OpenWindow()
{
    return m_fixture.OpenWindowOnStartPage();
}

TDownloadItem *TestWebBrowserDownloads::WaitForItem(const QString &name) const
{
    TDownloadItem *found = nullptr;
    std::ignore = WaitUntil([&] {
        if (!Manager().Window())
            return false;
        for (TDownloadItem *item : Manager().Window()->Items()) {
            if (item->Controls().lblName->text() == name && item->Download() &&
                !m_earlier.contains(item->Download()->id()))
                found = item;
        }
        return found != nullptr;
    });
    return found;
}

void TestWebBrowserDownloads::downloadIsSavedWithoutAsking_data()
{
    QTest::addColumn<QStringList>("existing");
    // Saved into the folder by someone else once the download's name was chosen.
    QTest::addColumn<QStringList>("meanwhile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new name") << QStringList() << QStringList() << u"report.txt"_s;
    QTest::newRow("name taken") << QStringList{u"report.txt"_s} << QStringList()
                                << u"report (1).txt"_s;
    QTest::newRow("numbered name taken too") << QStringList{u"report.txt"_s, u"report (1).txt"_s}
                                             << QStringList() << u"report (2).txt"_s;
    QTest::newRow("a file of that name saved meanwhile")
        << QStringList() << QStringList{u"report.txt"_s} << u"report (1).txt"_s;
    QTest::newRow("that name and the next saved meanwhile")
        << QStringList{u"report.txt"_s} << QStringList{u"report (1).txt"_s, u"report (2).txt"_s}
        << u"report (3).txt"_s;
}

void TestWebBrowserDownloads::downloadIsSavedWithoutAsking()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, meanwhile);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(m_downloads));
    for (const QString &file : existing)
        QVERIFY(WriteFile(QDir(m_downloads).filePath(file), "keep me"));
    const QObject thisTest;
    connect(&Manager(), &TDownloadManager::DownloadAdded, &thisTest, [&] {
        for (const QString &file : meanwhile)
            QVERIFY(WriteFile(QDir(m_downloads).filePath(file), "keep me"));
    });

    auto window = OpenWindow();
    window->Controls().WebBrowser->Navigate(m_fixture.Local(u"/report"_s));
    TDownloadItem *item = WaitForItem(expected);
    QVERIFY(item);
    const QString path = QDir(m_downloads).filePath(expected);
    QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Done"_s, LoadTimeout);
    QCOMPARE(ReadFile(path), "report body");
    QStringList files = existing + meanwhile;
    for (const QString &file : std::as_const(files))
        QCOMPARE(ReadFile(QDir(m_downloads).filePath(file)), "keep me");
    QCOMPARE(item->FilePath(), path);
    // Nothing else is left there, not even hidden.
    files.append(expected);
    files.sort();
    QCOMPARE(QDir(m_downloads)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             files);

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

    // Text: opened at once, no question.
    QTest::mouseClick(controls.btnOpen, Qt::LeftButton);
    QTest::mouseClick(controls.btnOpenFolder, Qt::LeftButton);
    QCOMPARE(m_prompts.Opened,
             (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(m_downloads)}));
    QCOMPARE(m_prompts.RunsAsked.size(), 0);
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

void TestWebBrowserDownloads::hostileNamesAreCleaned_data()
{
    QTest::addColumn<QString>("path");
    // "navigate" to it, "click" its #profile link, or "save page".
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("Content-Disposition filename of a hidden file")
        << u"/hidden"_s << u"navigate"_s << u"bash_aliases"_s << QByteArray("alias ls");
    QTest::newRow("Content-Disposition filename* with a right-to-left override")
        << u"/bidi"_s << u"navigate"_s << u"reportfdp.exe"_s << QByteArray("MZ not really");
    QTest::newRow("Content-Disposition filename up into the home folder")
        << u"/up"_s << u"navigate"_s << u"bashrc"_s << QByteArray("echo owned");
    QTest::newRow("Content-Disposition filename Windows reserves")
        << u"/reserved"_s << u"navigate"_s << u"_con.txt"_s << QByteArray("console");
    QTest::newRow("<a download> of a hidden file")
        << u"/links"_s << u"click"_s << u"profile"_s << QByteArray("export PATH");
    QTest::newRow("the engine's name, from a hidden address")
        << u"/.hidden-by-address"_s << u"navigate"_s << u"hidden-by-address"_s
        << QByteArray("by address");
    // The engine makes this one "_bashrc.mhtml" itself.
    QTest::newRow("save page titled as a hidden file")
        << u"/titled"_s << u"save page"_s << u"_bashrc.mhtml"_s << QByteArray(".bashrc");
    QTest::newRow("save page titled as a name Windows reserves")
        << u"/titled-con"_s << u"save page"_s << u"_con.mhtml"_s << QByteArray("<title>con");
}

void TestWebBrowserDownloads::hostileNamesAreCleaned()
{
    QFETCH(QString, path);
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(QByteArray, contains);

    auto window = OpenWindow();
    TWebBrowser *browser = window->Controls().WebBrowser;
    if (how == u"navigate") {
        browser->Navigate(m_fixture.Local(path));
    } else {
        browser->Navigate(m_fixture.Local(path));
        QTRY_VERIFY_WITH_TIMEOUT(browser->url().path() == path && !browser->page()->isLoading(),
                                 LoadTimeout);
        if (how == u"click")
            QVERIFY(ClickElement(browser, u"#profile"_s));
        else
            browser->page()->triggerAction(QWebEnginePage::SavePage);
    }
    TDownloadItem *item = WaitForItem(name);
    QVERIFY2(item, qPrintable(u"rows: "_s + [&] {
                 QStringList names;
                 for (const TDownloadItem *row : Manager().Window()->Items())
                     names.append(row->Controls().lblName->text());
                 return names.join(u", ");
             }()));
    QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Done"_s, LoadTimeout);
    const QString file = QDir(m_downloads).filePath(name);
    QCOMPARE(item->FilePath(), file);
    const QByteArray saved = ReadFile(file);
    QVERIFY2(saved.contains(contains), saved.left(300).constData());
    QCOMPARE(HiddenEntries(m_downloads), QStringList());
    for (const char *hidden : {".bash_aliases", ".bashrc", ".profile"})
        QVERIFY2(!QFileInfo::exists(m_home.FilePath(QString::fromLatin1(hidden))), hidden);
}

void TestWebBrowserDownloads::downloadsFolderIsHome_data()
{
    QTest::addColumn<bool>("downloadsIsAFile");
    QTest::newRow("home: into ~/Downloads") << false;
    QTest::newRow("home, and ~/Downloads a file: nowhere") << true;
}

void TestWebBrowserDownloads::downloadsFolderIsHome()
{
    QFETCH(bool, downloadsIsAFile);
    QVERIFY(SetDownloadsLocation("$HOME/"));
    // What the desktop says, as QStandardPaths reads it.
    QCOMPARE(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)),
             QDir::homePath());
    QCOMPARE(QDir::homePath(), QDir::cleanPath(m_home.FilePath(u"."_s)));
    if (downloadsIsAFile) {
        QVERIFY(WriteFile(m_downloads, "not a folder"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"No Downloads folder .*: cancelled"_s));
    }

    auto window = OpenWindow();
    window->Controls().WebBrowser->Navigate(m_fixture.Local(u"/hidden"_s));
    TDownloadItem *item = WaitForItem(u"bash_aliases"_s);
    QVERIFY(item);
    if (downloadsIsAFile) {
        QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Cancelled"_s, LoadTimeout);
        QVERIFY(!item->Controls().btnOpen->isEnabled());
        QCOMPARE(ReadFile(m_downloads), "not a folder");
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(item->StateText(), u"Done"_s, LoadTimeout);
        QCOMPARE(item->FilePath(), QDir(m_downloads).filePath(u"bash_aliases"_s));
        QVERIFY(ReadFile(item->FilePath()).contains("alias ls"));
    }
    // Nothing in the home folder itself.
    QVERIFY(!QFileInfo::exists(m_home.FilePath(u".bash_aliases"_s)));
    QVERIFY(!QFileInfo::exists(m_home.FilePath(u"bash_aliases"_s)));
}

void TestWebBrowserDownloads::enginesFirstBytesStayOutOfHome()
{
    // The desktop's Downloads folder is the home folder: nothing of the download comes there,
    // neither while the engine asks where it goes (its first bytes are already written) nor
    // while it runs, so nothing would stay there were the engine killed.
    QVERIFY(SetDownloadsLocation("$HOME/"));
    const QString home = QDir::cleanPath(m_home.FilePath(u"."_s));
    const auto outsideDownloads = [&] {
        QStringList found;
        QDirIterator entries(home,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = QDir::cleanPath(entries.next());
            // The engine's own certificate store comes there too, with nothing of a page's.
            const bool ours = path.startsWith(m_downloads) || path.startsWith(home + u"/.pki");
            if (!ours)
                found.append(path);
        }
        return found;
    };
    const QStringList before = outsideDownloads();
    QStringList whileAsked;
    const QObject thisTest;
    connect(&Manager(), &TDownloadManager::DownloadAdded, &thisTest,
            [&] { whileAsked = outsideDownloads(); });

    auto window = OpenWindow();
    window->Controls().WebBrowser->Navigate(m_fixture.Local(u"/stalled"_s));
    TDownloadItem *item = WaitForItem(u"stalled.bin"_s);
    QVERIFY(item);
    QCOMPARE(whileAsked.join(u"\n"_s), before.join(u"\n"_s));
    QTRY_COMPARE_WITH_TIMEOUT(item->Download()->receivedBytes(), 1000, LoadTimeout);
    QCOMPARE(outsideDownloads(), before);
    // Where the engine writes them instead (as the engine's name for an unfinished file).
    QVERIFY(!QDir(m_downloads).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    item->Download()->cancel();
}

void TestWebBrowserDownloads::runnableFilesAskFirst_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("markExecutable");
    // Whether the person is asked, and what type is named: its MIME type, or the type itself.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("site");

    const QString home = u"www.tamberly.test"_s;
    const QString site = u"http://www.tamberly.test"_s;
    QTest::newRow("shell script named .txt")
        << home << QByteArray("notes.txt") << QByteArray("#!/bin/sh\necho owned\n") << false << true
        << u"application/x-shellscript"_s << site;
    QTest::newRow("AppImage named .png") << home << QByteArray("picture.png") << AppImage() << false
                                         << true << u"application/vnd.appimage"_s << site;
    QTest::newRow("desktop entry named .txt")
        << home << QByteArray("readme.txt")
        << QByteArray("[Desktop Entry]\nType=Application\nName=Readme\nExec=sh -c 'echo owned'\n")
        << false << true << u"application/x-desktop"_s << site;
    QTest::newRow("Windows program by its name")
        << home << QByteArray("setup.exe") << QByteArray("hello\n") << false << true
        << u"application/x-ms-dos-executable"_s << site;
    QTest::newRow("batch file by its extension")
        << home << QByteArray("run.bat") << QByteArray("echo owned\r\n") << false << true
        << u"BAT file"_s << site;
    QTest::newRow("text marked executable")
        << home << QByteArray("plain.txt") << QByteArray("hello\n") << true << true
        << u"text/plain"_s << site;
    QTest::newRow("script from a host of non-ASCII letters")
        << u"bücher.test"_s << QByteArray("notes.txt") << QByteArray("#!/bin/sh\necho owned\n")
        << false << true << u"application/x-shellscript"_s << u"http://xn--bcher-kva.test"_s;
    QTest::newRow("picture") << home << QByteArray("picture.png") << Png() << false << false
                             << QString() << QString();
    QTest::newRow("text") << home << QByteArray("notes.txt") << QByteArray("hello\n") << false
                          << false << QString() << QString();
}

void TestWebBrowserDownloads::runnableFilesAskFirst()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, body);
    QFETCH(bool, markExecutable);
    QFETCH(bool, asks);
    QFETCH(QString, type);
    QFETCH(QString, site);
    m_server.route(u"/run"_s, [=](const TTestRequest &) { return Attachment(name, body); });

    auto window = OpenWindow();
    TDownloadItem *item =
        DownloadDone(*window, u"http://"_s + host + u"/run"_s, QString::fromUtf8(name));
    QVERIFY(item);
    const QString file = item->FilePath();
    QCOMPARE(ReadFile(file), body);
    if (markExecutable)
        QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner));

    m_prompts.RunAnswer = TRunAnswer::ShowInFolder;
    QTest::mouseClick(item->Controls().btnOpen, Qt::LeftButton);
    if (!asks) {
        QCOMPARE(m_prompts.RunsAsked.size(), 0);
        QCOMPARE(m_prompts.Opened, QList<QUrl>{QUrl::fromLocalFile(file)});
        return;
    }
    QCOMPARE(m_prompts.RunsAsked.size(), 1);
    const TRunQuestion &question = m_prompts.RunsAsked.constFirst();
    QCOMPARE(question.fileName, QString::fromUtf8(name));
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    QCOMPARE(question.type, mime.isValid() ? mime.comment() : type);
    QCOMPARE(question.site, site);
    QCOMPARE(question.executable, markExecutable);
    // The default answer: the folder, not the file.
    QCOMPARE(m_prompts.Opened, QList<QUrl>{QUrl::fromLocalFile(m_downloads)});
}

void TestWebBrowserDownloads::answersToTheQuestion_data()
{
    QTest::addColumn<TRunAnswer>("answer");
    QTest::addColumn<QString>("opened"); // "file", "folder" or nothing
    QTest::newRow("open") << TRunAnswer::Open << u"file"_s;
    QTest::newRow("show in folder") << TRunAnswer::ShowInFolder << u"folder"_s;
    QTest::newRow("cancel") << TRunAnswer::Cancel << QString();
}

void TestWebBrowserDownloads::answersToTheQuestion()
{
    QFETCH(TRunAnswer, answer);
    QFETCH(QString, opened);
    m_server.route(u"/run"_s, [](const TTestRequest &) {
        return Attachment("notes.txt", "#!/bin/sh\necho owned\n");
    });
    auto window = OpenWindow();
    TDownloadItem *item = DownloadDone(*window, m_fixture.Local(u"/run"_s), u"notes.txt"_s);
    QVERIFY(item);

    m_prompts.RunAnswer = answer;
    QTest::mouseClick(item->Controls().btnOpen, Qt::LeftButton);
    QCOMPARE(m_prompts.RunsAsked.size(), 1);
    QList<QUrl> expected;
    if (opened == u"file")
        expected.append(QUrl::fromLocalFile(item->FilePath()));
    else if (opened == u"folder")
        expected.append(QUrl::fromLocalFile(m_downloads));
    QCOMPARE(m_prompts.Opened, expected);
    // "Show in folder" of the row asks nothing.
    m_prompts.Opened.clear();
    QTest::mouseClick(item->Controls().btnOpenFolder, Qt::LeftButton);
    QCOMPARE(m_prompts.RunsAsked.size(), 1);
    QCOMPARE(m_prompts.Opened, QList<QUrl>{QUrl::fromLocalFile(m_downloads)});
}

void TestWebBrowserDownloads::systemQuestion_data()
{
    // What the person does: a key, or a click on the button of that text.
    QTest::addColumn<QString>("action");
    QTest::addColumn<TRunAnswer>("answer");
    QTest::newRow("Esc cancels") << u"Esc"_s << TRunAnswer::Cancel;
    QTest::newRow("Enter shows the folder") << u"Enter"_s << TRunAnswer::ShowInFolder;
    QTest::newRow("Open") << u"&Open"_s << TRunAnswer::Open;
    QTest::newRow("Show in folder") << u"Show in &folder"_s << TRunAnswer::ShowInFolder;
    QTest::newRow("Cancel") << u"Cancel"_s << TRunAnswer::Cancel;
}

void TestWebBrowserDownloads::systemQuestion()
{
    QFETCH(QString, action);
    QFETCH(TRunAnswer, answer);
    struct TSeen
    {
        bool shown = false;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QString defaultButton;
        QString escapeButton;
        QStringList buttons;
    } seen;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || seen.shown)
                continue;
            seen.shown = true;
            seen.text = box->text();
            seen.format = box->textFormat();
            seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen.escapeButton = box->escapeButton() ? box->escapeButton()->text() : QString();
            for (const QAbstractButton *button : box->buttons())
                seen.buttons.append(button->text());
            if (action == u"Esc") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (action == u"Enter") {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == action)
                        button->click();
                }
            }
        }
    });
    poll.start();

    TDialogPrompts desktop;
    const TRunQuestion question{u"<b>notes</b>&amp;.txt"_s, u"shell script"_s,
                                u"http://xn--bcher-kva.test"_s, true};
    QCOMPARE(desktop.AskToRun(nullptr, question), answer);
    QVERIFY(seen.shown);
    // The page's text as it is, never markup; what it is and where it came from.
    QCOMPARE(seen.format, Qt::PlainText);
    QVERIFY2(seen.text.contains(u"\"<b>notes</b>&amp;.txt\""_s), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(u"http://xn--bcher-kva.test"_s), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(u"shell script, marked as a program"_s), qPrintable(seen.text));
    QCOMPARE(seen.buttons.size(), 3);
    QCOMPARE(seen.defaultButton, u"Show in &folder"_s);
    QCOMPARE(seen.escapeButton, u"Cancel"_s);
}

void TestWebBrowserDownloads::systemDesktopOpens()
{
    const QUrl url = QUrl::fromLocalFile(QDir(m_downloads).filePath(u"a.txt"_s));
    TDialogPrompts().Open(url);
    QCOMPARE(m_opened.Urls, QList<QUrl>{url});
    m_opened.Urls.clear();
}

void TestWebBrowserDownloads::downloadSite_data()
{
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<QString>("site");
    QTest::newRow("path, query and fragment left out")
        << QUrl(u"http://www.tamberly.test/a/b.sh?c=d#e"_s) << u"http://www.tamberly.test"_s;
    QTest::newRow("user and port")
        << QUrl(u"https://user:secret@example.test:8443/x"_s) << u"https://example.test:8443"_s;
    QTest::newRow("non-ASCII host in its ASCII form")
        << QUrl(u"http://bücher.test/x"_s) << u"http://xn--bcher-kva.test"_s;
    QTest::newRow("blob: its page's site")
        << QUrl(u"blob:https://www.tamberly.test/0f6b-11ee"_s) << u"https://www.tamberly.test"_s;
    QTest::newRow("data: no site") << QUrl(u"data:text/plain,hi"_s) << u"data:"_s;
    QTest::newRow("none") << QUrl() << QString();
}

void TestWebBrowserDownloads::downloadSite()
{
    QFETCH(QUrl, address);
    QFETCH(QString, site);
    QCOMPARE(DownloadSite(address), site);
}

void TestWebBrowserDownloads::pageTextIsPlainInTheList_data()
{
    QTest::addColumn<QByteArray>("location"); // of user-dirs.dirs; none for ~/Downloads
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("markup in the folder")
        << QByteArray("$HOME/<font size=7 color=red>dl") << u"/report"_s << u"report.txt"_s;
    QTest::newRow("entities in the name")
        << QByteArray() << u"/entities"_s << u"&lt;font size=7 color=red&gt;big &amp; bold.txt"_s;
    QTest::newRow("markup in the name")
        << QByteArray() << u"/markup"_s << u"_font size=7 color=red_big.txt"_s;
}

void TestWebBrowserDownloads::pageTextIsPlainInTheList()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QString folder = m_downloads;
    if (!location.isEmpty()) {
        folder = QString::fromUtf8(location).replace(u"$HOME"_s, QDir::homePath());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(SetDownloadsLocation(location));
    }
    const auto removeFolder = qScopeGuard([&] {
        if (folder != m_downloads)
            QDir(folder).removeRecursively();
    });

    auto window = OpenWindow();
    TDownloadItem *item = DownloadDone(*window, m_fixture.Local(path), name);
    QVERIFY(item);
    const QString file = QDir(folder).filePath(name);
    QCOMPARE(item->FilePath(), file);
    QVERIFY(QFileInfo::exists(file));

    // Every label of the row shows its text as it is.
    for (const QLabel *label : item->findChildren<QLabel *>())
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    QCOMPARE(item->Controls().lblName->text(), name);
    // The one tooltip shows the path as it is, whatever Qt makes of rich text.
    QStringList tipped;
    QList<QWidget *> widgets = item->findChildren<QWidget *>();
    widgets.append(item);
    for (const QWidget *widget : widgets) {
        if (!widget->toolTip().isEmpty())
            tipped.append(widget->objectName());
    }
    QCOMPARE(tipped, QStringList{u"lblName"_s});
    QCOMPARE(ShownToolTip(item->Controls().lblName->toolTip()), file);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserDownloads)
#include "tst_webbrowser_downloads.moc"
