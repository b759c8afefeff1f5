// The browser window against the real engine and a local server: start-up, the address
// path and its history, and how the window follows the page.

#include "ui_unKelmPreviewBrowser.h"
#include "unAddressHistory.h"
#include "unBrowserProfile.h"
#include "unFiles.h"
#include "unKelmPreviewBrowserHelp.h"
#include "unWebBrowser.h"
#include "unWindowFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using enginetest::LoadTimeout;
using enginetest::Page;
using enginetest::TMessageBoxWatcher;
using testfiles::ReadFile;
using testfiles::WriteFile;

// Each test opens its own window in a fresh folder, with a history file prepared beforehand where
// one is needed. Many then compare exact request counts or the first request seen, so what the
// server logged matters as much as what the window shows.
class TestBrowserWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formsBindHandlersByName();
    void layout();
    void pictures_data();
    void pictures();
    void tabMovesBetweenGoToAndAddressBox();
    void startupOpensAndRecordsStartPage();
    void typedAddressOpensAndIsRecorded_data();
    void typedAddressOpensAndIsRecorded();
    void caseOnlyDuplicateIsNotRecorded();
    void blankAddressDoesNothing_data();
    void blankAddressDoesNothing();
    void surroundingBlanksAreKept();
    void captionFollowsEveryTitleChange();
    void pickingFromListOnlyFillsTheBox();
    void failedSaveReachesTheFailureReport();
    void unreadableHistoryStopsStartupUntilAnAddressOpens();
    void userDataFolderExpands_data();
    void userDataFolderExpands();

private:
    void PressEnter(TfrmKelmPreviewBrowser &window);
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow() { return m_fixture.OpenWindow(); }
    QString Local(const QString &path) const { return m_fixture.Local(path); }
    QString HistoryPath() const { return m_fixture.HistoryPath(); }

    enginetest::TWindowFixture m_fixture;
    // Bound to a member of m_fixture, which therefore has to be declared above it.
    TTestServer &m_server = m_fixture.Server;
};

void TestBrowserWindow::initTestCase()
{
    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    m_server.setPage(u"/a"_s, Page("Page A"));
    // Differs from /a in case only, for the test that opens an address whose other spelling is
    // already recorded.
    m_server.setPage(u"/A"_s, Page("Upper A"));
    m_server.setPage(u"/b"_s, Page("Page B"));
    // Both timers start together, so the title is One at load, Two after about 100 ms and Three
    // about 200 ms after that.
    m_server.setPage(u"/titles"_s, Page("One", "setTimeout(() => document.title = 'Two', 100);"
                                               "setTimeout(() => document.title = 'Three', 300);"));
}

void TestBrowserWindow::init()
{
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestBrowserWindow::cleanup()
{
    m_fixture.LeaveFolder();
}

void TestBrowserWindow::PressEnter(TfrmKelmPreviewBrowser &window)
{
    // Sent to the window, not to a control, so the key goes wherever the focus is. The caller has
    // to put the focus into the address box first.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
}

void TestBrowserWindow::formsBindHandlersByName()
{
    // A handler misspelt in a form's connections shows up as a connect warning.
    QTest::failOnWarning(QRegularExpression(u"QObject::connect|connectSlotsByName"_s));
    QVERIFY(m_fixture.BlockHistory()); // no page needed here
    // The connections are made while the form is being built, so the warning pattern has to be set
    // before this line. The window need not be shown.
    auto window =
        std::make_unique<TfrmKelmPreviewBrowser>(*m_fixture.Profile, enginetest::HomeHost);
    // Opens the second form too, so that its connections are made under the same warning pattern.
    window->tlbInfoClick();
    QVERIFY(frmInfo);
    frmInfo->close();
}

// The picture is a resource path without its ending, since the test adds .png or @2x.png. The
// numbers do not follow the order of the buttons: Info uses 2, Stop 3.
void TestBrowserWindow::pictures_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("size");
    QTest::newRow("Back") << u"tlbTerug"_s << u":/ImageList1/0"_s << 32;
    QTest::newRow("Forward") << u"tlbVerder"_s << u":/ImageList1/1"_s << 32;
    QTest::newRow("Stop") << u"tlbStop"_s << u":/ImageList1/3"_s << 32;
    QTest::newRow("Refresh") << u"tlbVernieuwen"_s << u":/ImageList1/4"_s << 32;
    QTest::newRow("Home") << u"tlbHome"_s << u":/ImageList1/5"_s << 32;
    QTest::newRow("Info") << u"tlbInfo"_s << u":/ImageList1/2"_s << 32;
    QTest::newRow("Go To") << u"btnOpenen"_s << u":/images/goto"_s << 24;
}

// Each button shows its own picture; on a screen of twice the density, the picture drawn for
// that density rather than the small one scaled up.
void TestBrowserWindow::pictures()
{
    QFETCH(QString, control);
    QFETCH(QString, picture);
    QFETCH(int, size);
    QVERIFY(m_fixture.BlockHistory());
    auto window = OpenWindow();
    const auto *button = window->findChild<QAbstractButton *>(control);
    QVERIFY(button);
    // Compared as the screen gets them: premultiplied, as every pixmap holds them.
    const auto pixels = [](const QPixmap &pixmap) {
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QIcon icon = button->icon();
    const QImage drawn =
        QImage(picture + u".png"_s).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A missing resource loads as a null image of size 0 by 0, so it fails here instead of being
    // compared with an equally empty icon.
    QCOMPARE(drawn.size(), QSize(size, size));
    QCOMPARE(pixels(icon.pixmap(QSize(size, size), 1.0)), drawn);
    const QImage dense =
        QImage(picture + u"@2x.png"_s).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(dense.size(), QSize(2 * size, 2 * size));
    // The size asked for is in device-independent pixels: 32 at a ratio of 2.0 gives 64 by 64, the
    // size of the @2x file. A small picture scaled up would have the right size but other pixels.
    QCOMPARE(pixels(icon.pixmap(QSize(size, size), 2.0)), dense);
}

void TestBrowserWindow::layout()
{
    QVERIFY(m_fixture.BlockHistory());
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    QCOMPARE(window->size(), QSize(1002, 556));
    QCOMPARE(window->minimumSize(), QSize(1002, 556));
    // Minimum and maximum both equal the size, so the window cannot be resized and the fixed
    // positions below hold.
    QCOMPARE(window->maximumSize(), QSize(1002, 556));
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser"_s);
    QCOMPARE(ui.WebBrowser->geometry(), QRect(0, 0, 1002, 477));
    // 79 plus 477 makes 556, so the panel reaches the bottom edge of the window.
    QCOMPARE(ui.Panel1->geometry(), QRect(0, 79, 1002, 477));
    QCOMPARE(ui.cmbAdres->geometry(), QRect(2, 8, 887, 21));
    // The box ends at 2 + 887 = 889, leaving 6 pixels before the button. Both are centred on the
    // same height: 8 + 10.5 and 6 + 12.5 each give 18.5.
    QCOMPARE(ui.btnOpenen->geometry(), QRect(895, 6, 81, 25));
    QCOMPARE(ui.btnOpenen->text(), u"Go To"_s);
    QCOMPARE(ui.btnOpenen->iconSize(), QSize(24, 24));
    // Stays empty because the blocked history keeps the start page from opening, so no title ever
    // comes in.
    QCOMPARE(ui.cmbAdres->currentText(), QString());
    QVERIFY(ui.cmbAdres->isEditable());
    QCOMPARE(ui.cmbAdres->model(), &window->History());
    // The form's font reaches the controls that show text; the tool bar's is bold.
    for (const QWidget *control :
         {static_cast<QWidget *>(ui.cmbAdres->lineEdit()), static_cast<QWidget *>(ui.btnOpenen)}) {
        QCOMPARE(control->font().family(), u"MS Sans Serif"_s);
        QCOMPARE(control->font().pixelSize(), 11);
        QVERIFY(!control->font().bold());
    }
    QVERIFY(ui.tlbTerug->font().bold());
    QCOMPARE(ui.tlbTerug->font().pixelSize(), 11);

    // The texts are checked although the buttons show only their icons. They are not the names a
    // screen reader gets.
    const QList<std::pair<QToolButton *, QString>> buttons{
        {ui.tlbTerug, u"Vorige"_s}, {ui.tlbVerder, u"tlbVerder"_s},
        {ui.tlbStop, u"tlbStop"_s}, {ui.tlbVernieuwen, u"tlbVernieuwen"_s},
        {ui.tlbHome, u"tlbHome"_s}, {ui.tlbInfo, u"tlbInfo"_s}};
    // Buttons are 39 wide, so 0 and 39 touch, while the next would touch at 78 but stands at 86.
    // The same 8 pixels come between 164 + 39 = 203 and 211, which makes three pairs with a gap
    // between them.
    const int lefts[] = {0, 39, 86, 125, 164, 211};
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QToolButton *button = buttons[i].first;
        QCOMPARE(button->text(), buttons[i].second);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(button->size(), QSize(39, 38));
        // Measured from the first button, so the margin of the tool bar does not enter into it.
        QCOMPARE(button->x() - ui.tlbTerug->x(), lefts[i]);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->isEnabled(), true);
        // True for the five buttons without a tool tip and false for Info alone, so a tip added to
        // another button fails as well.
        QCOMPARE(button->toolTip().isEmpty(), button != ui.tlbInfo);
    }
    // The blank at the end belongs to the expected text.
    QCOMPARE(ui.tlbInfo->toolTip(), u"Info "_s);
    QCOMPARE(ui.tlbInfo->statusTip(), u"Info over KelmBrowser"_s);
    QVERIFY(!ui.MainMenu1->isVisible());
}

// The address box and Go To form a ring of two: Tab from either leads to the other, and so does
// going backwards. Neither the page nor the tool buttons may come in between.
void TestBrowserWindow::tabMovesBetweenGoToAndAddressBox()
{
    QVERIFY(m_fixture.BlockHistory());
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    ui.btnOpenen->setFocus();
    QTRY_VERIFY(ui.btnOpenen->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    QTRY_VERIFY(ui.cmbAdres->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    QTRY_VERIFY(ui.btnOpenen->hasFocus());
    QTest::keyClick(window->windowHandle(), Qt::Key_Backtab);
    QTRY_VERIFY(ui.cmbAdres->hasFocus());
}

void TestBrowserWindow::startupOpensAndRecordsStartPage()
{
    auto window = OpenWindow();
    const auto &ui = window->Controls();

    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 1, LoadTimeout);
    // The start page is asked for over HTTPS. The host arrives without a port, since names are
    // mapped to the test server below the level of the address.
    const TTestRequest request = m_server.requests(u"/"_s).constFirst();
    QVERIFY(request.secure);
    QCOMPARE(request.host, u"www.tamberly.test"_s);
    // Read without waiting: by the time the request has reached the server, start-up has already
    // saved the list and set this flag.
    QVERIFY(window->OpenSite());
    QCOMPARE(ReadFile(HistoryPath()), QByteArray("https://www.tamberly.test\r\n"));
    QCOMPARE(ui.cmbAdres->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Start"_s,
                              LoadTimeout);
    // The box shows the engine's spelling, with the slash at the end, while the file keeps the
    // address as it was given, without it.
    QCOMPARE(ui.cmbAdres->currentText(), u"https://www.tamberly.test/"_s);
    // The focus may sit on a widget inside the web view rather than on the view itself, so both
    // cases count.
    QVERIFY(ui.WebBrowser->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == ui.WebBrowser);
}

void TestBrowserWindow::typedAddressOpensAndIsRecorded_data()
{
    QTest::addColumn<bool>("viaButton");
    QTest::newRow("Enter") << false;
    QTest::newRow("Go To") << true;
}

void TestBrowserWindow::typedAddressOpensAndIsRecorded()
{
    QFETCH(bool, viaButton);
    // The start page is already in the file, so opening it adds nothing, and the typed address is
    // the only new line.
    const QByteArray before = "https://www.tamberly.test\r\n";
    QVERIFY(WriteFile(HistoryPath(), before));
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Start"_s,
                              LoadTimeout);

    QVERIFY(enginetest::TypeAddress(*window, Local(u"/a"_s)));
    if (viaButton)
        QTest::mouseClick(ui.btnOpenen, Qt::LeftButton);
    else
        PressEnter(*window);

    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/a"_s), 1, LoadTimeout);
    // The whole file is compared: the old line comes first and unchanged, the new one is added
    // behind it, and the save was done before the page was asked for.
    QCOMPARE(ReadFile(HistoryPath()), before + Local(u"/a"_s).toUtf8() + "\r\n");
    QCOMPARE(ui.cmbAdres->count(), 2); // the box did not insert the text on its own
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Page A"_s,
                              LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), Local(u"/a"_s));
    // Opening an address also moves the focus from the box or button to the page, which may take a
    // moment.
    QTRY_VERIFY(ui.WebBrowser->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == ui.WebBrowser);
}

void TestBrowserWindow::caseOnlyDuplicateIsNotRecorded()
{
    // Both the start page and /a are recorded already, so neither start-up nor the typed address
    // has anything to add.
    const QByteArray before = "https://www.tamberly.test\r\n" + Local(u"/a"_s).toUtf8() + "\r\n";
    QVERIFY(WriteFile(HistoryPath(), before));
    // Taken before the window opens, so that a rewrite with the very same bytes would still be
    // noticed.
    const QDateTime written = QFileInfo(HistoryPath()).lastModified();
    auto window = OpenWindow();

    // toUpper() raises the scheme as well, and the replacement puts that back. What remains
    // differs from the recorded address in letter case only.
    QVERIFY(
        enginetest::TypeAddress(*window, Local(u"/A"_s).toUpper().replace(u"HTTP"_s, u"http"_s)));
    PressEnter(*window);
    // The list treats the two spellings as one, but the page asked for is the one typed: /A, not
    // /a.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/A"_s), 1, LoadTimeout);
    QCOMPARE(window->Controls().cmbAdres->count(), 2);
    QCOMPARE(ReadFile(HistoryPath()), before);
    QCOMPARE(QFileInfo(HistoryPath()).lastModified(), written);
}

// U+0001 is not white space to Qt, so QString::trimmed() alone would leave it standing. The last
// row therefore asks for a wider idea of blank.
void TestBrowserWindow::blankAddressDoesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("viaButton");
    QTest::newRow("blanks, Enter") << u"   "_s << false;
    QTest::newRow("blanks, Go To") << u"   "_s << true;
    QTest::newRow("empty, Enter") << QString() << false;
    QTest::newRow("control characters, Go To") << u" \t\u0001 "_s << true;
}

void TestBrowserWindow::blankAddressDoesNothing()
{
    QFETCH(QString, text);
    QFETCH(bool, viaButton);
    QVERIFY(m_fixture.BlockHistory()); // start with blnOpenSite false
    auto window = OpenWindow();
    const auto &ui = window->Controls();
    // Set up before the text is entered, so that it sees whatever the window asks of the page from
    // here on.
    const enginetest::TAskedPages asked(ui.WebBrowser->page());

    ui.cmbAdres->setEditText(text);
    if (viaButton) {
        QTest::mouseClick(ui.btnOpenen, Qt::LeftButton);
    } else {
        // The key goes to the focused control, so without this Enter might never reach the box and
        // the test would pass for the wrong reason.
        ui.cmbAdres->setFocus();
        QTRY_VERIFY(ui.cmbAdres->hasFocus());
        PressEnter(*window);
    }
    QCOMPARE(ui.cmbAdres->count(), 0);
    QVERIFY(!window->OpenSite());

    // Had the blank text been sent, the engine would have asked for it before Home. The
    // icon of a page shown before may still come in meanwhile: only pages count.
    window->tlbHomeClick();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(u"/"_s) > 0, LoadTimeout);
    QList<TTestRequest> pages = m_server.requests();
    pages.removeIf([](const TTestRequest &request) { return request.path == u"/favicon.ico"; });
    QCOMPARE(pages.constFirst().path, u"/"_s);
    // Home opens the plain HTTP address while start-up uses HTTPS, so this also shows that the
    // request came from Home and not from a late start page.
    QVERIFY(!pages.constFirst().secure);
    QCOMPARE(asked.Urls(), QList<QUrl>{QUrl(u"http://www.tamberly.test/"_s)});
}

void TestBrowserWindow::surroundingBlanksAreKept()
{
    auto window = OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 1, LoadTimeout);
    // The blanks stay in the list and in the file, yet the page asked for is still /b.
    const QString padded = u"  "_s + Local(u"/b"_s) + u" "_s;
    QVERIFY(enginetest::TypeAddress(*window, padded));
    PressEnter(*window);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/b"_s), 1, LoadTimeout);
    QCOMPARE(window->History().Items().constLast(), padded);
    // The line break in front is part of the comparison, so the two leading blanks must be in the
    // file as well.
    QVERIFY(ReadFile(HistoryPath()).endsWith(QByteArray("\r\n" + padded.toUtf8() + "\r\n")));
    // Looking up an address does not trim it: without its blanks, the same address counts as not
    // recorded.
    QCOMPARE(window->History().IndexOf(Local(u"/b"_s)), -1);
}

void TestBrowserWindow::captionFollowsEveryTitleChange()
{
    auto window = OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Start"_s,
                              LoadTimeout);
    QStringList captions;
    QStringList boxTexts;
    // Connected only after the start page's title has come in, so the lists hold just what
    // follows. The box is read at the moment each caption is announced, not afterwards.
    connect(window.get(), &QWidget::windowTitleChanged, this, [&](const QString &title) {
        captions.append(title);
        boxTexts.append(window->Controls().cmbAdres->currentText());
    });
    window->NavigateToAddress(Local(u"/titles"_s));
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Three"_s,
                              LoadTimeout);
    // Only asks that the caption was among those seen, so others in between are allowed. Checking
    // the final caption alone would miss a window that skips One or Two.
    QVERIFY2(captions.contains(u"Tamberly Preview Browser + One"_s),
             qPrintable(captions.join(u'|')));
    QVERIFY2(captions.contains(u"Tamberly Preview Browser + Two"_s),
             qPrintable(captions.join(u'|')));
    // The box held the page's address by the time the last caption was announced.
    QCOMPARE(boxTexts.constLast(), Local(u"/titles"_s));
    QCOMPARE(window->Controls().WebBrowser->LocationURL(), Local(u"/titles"_s));
    // The two are the start page and /titles. Three titles from one page add no further lines.
    QCOMPARE(window->History().rowCount(), 2); // following the page never touches the list
}

void TestBrowserWindow::pickingFromListOnlyFillsTheBox()
{
    QVERIFY(WriteFile(HistoryPath(),
                      "https://www.tamberly.test\r\n" + Local(u"/a"_s).toUtf8() + "\r\n"));
    auto window = OpenWindow();
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Start"_s,
                              LoadTimeout);
    const enginetest::TAskedPages asked(window->Controls().WebBrowser->page());
    // Row 0 is the start page and row 1 the address of /a, in the order of the file.
    window->Controls().cmbAdres->setCurrentIndex(1);
    QCOMPARE(window->Controls().cmbAdres->currentText(), Local(u"/a"_s));
    // Had picking opened the address, the engine would have asked for it before Home.
    window->tlbHomeClick();
    // One request comes from start-up and the second from Home. Waiting for the second gives a
    // wrongly opened /a time to show up before the checks below.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 2, LoadTimeout);
    QCOMPARE(asked.Urls(), QList<QUrl>{QUrl(u"http://www.tamberly.test/"_s)});
    QCOMPARE(m_server.requestCount(u"/a"_s), 0);
}

void TestBrowserWindow::failedSaveReachesTheFailureReport()
{
    auto window = OpenWindow();
    // Start-up has to have saved its list first, or there would be no file to remove and its own
    // save would run into the pipe.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 1, LoadTimeout);
    // A pipe takes the file's place: the next save cannot create it.
    QVERIFY(QFile::remove(HistoryPath()));
    QVERIFY(m_fixture.BlockHistory());
    // In place before Enter is pressed, since the message box that follows has to be answered for
    // the test to go on.
    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    QVERIFY(enginetest::TypeAddress(*window, Local(u"/a"_s)));
    PressEnter(*window);

    QTRY_COMPARE_WITH_TIMEOUT(answerer.Shown().size(), 1, LoadTimeout);
    const auto shown = answerer.Shown().constFirst();
    QCOMPARE(shown.title, u"Tamberly Preview Browser"_s);
    QCOMPARE(shown.icon, QMessageBox::Critical);
    // Only the beginning is compared, because the reason after the colon comes from the system.
    QVERIFY2(shown.text.startsWith(u"Cannot create file \""_s + HistoryPath() + u"\": "),
             qPrintable(shown.text));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/a"_s), 1, LoadTimeout); // asked for
    QCOMPARE(window->Controls().cmbAdres->count(), 2);                         // kept, unsaved
    QVERIFY(window->OpenSite()); // as start-up left it: the failure closes nothing
}

void TestBrowserWindow::unreadableHistoryStopsStartupUntilAnAddressOpens()
{
    QVERIFY(m_fixture.BlockHistory());
    auto window = OpenWindow();
    // With the history unreadable, start-up opens no page and the list stays empty, instead of
    // carrying on with the start page alone.
    QVERIFY(!window->OpenSite());
    QCOMPARE(window->Controls().cmbAdres->count(), 0);

    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    QVERIFY(enginetest::TypeAddress(*window, Local(u"/b"_s)));
    PressEnter(*window);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Shown().size(), 1, LoadTimeout);
    // Not the message of a save that cannot create its file: since the list was never read, saving
    // is refused so that the existing file is not replaced.
    QCOMPARE(answerer.Shown().constFirst().text,
             u"The history file \""_s + HistoryPath() +
                 u"\" could not be read at start and was left untouched.");
    // The typed address is the first thing the server ever saw: no start page before it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests().isEmpty(), LoadTimeout);
    QCOMPARE(m_server.requests().constFirst().path, u"/b"_s);
    QVERIFY(QFileInfo::exists(HistoryPath()) && !QFileInfo(HistoryPath()).isFile()); // the pipe
    QVERIFY(!window->OpenSite()); // the failed save ended the command first

    // Typed again, the address is in the list: nothing to save, and only now is a site open.
    window->activateWindow(); // back from the message box
    // Keys sent to a window that is not active may not reach the box, so the activation is waited
    // for and not assumed.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(enginetest::TypeAddress(*window, Local(u"/b"_s)));
    PressEnter(*window);
    QTRY_VERIFY_WITH_TIMEOUT(window->OpenSite(), LoadTimeout);
    // Still one item: the first attempt left the address in the list although its save failed, and
    // the second attempt finds it there.
    QCOMPARE(window->Controls().cmbAdres->count(), 1);
    // No second message has come up, which shows that nothing was saved this time.
    QCOMPARE(answerer.Shown().size(), 1);
}

TAMBERLY_ENGINE_TEST_MAIN(TestBrowserWindow)
void TestBrowserWindow::userDataFolderExpands_data()
{
    // Only variables every test run has, or none has: the environment is not written here.
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expanded");
    // The backslash of the setting becomes a slash, and the value of the variable takes the place
    // of the name together with both percent signs.
    QTest::newRow("a variable") << u"%HOME%\\profile"_s << home + u"/profile"_s;
    QTest::newRow("two, and text between") << u"%HOME%\\a-%HOME%"_s << home + u"/a-"_s + home;
    // Only the name is left alone: the backslash behind it is still turned into a slash.
    QTest::newRow("an unknown variable stays as written")
        << u"%TAMBERLY_NO_SUCH_VARIABLE%\\p"_s << u"%TAMBERLY_NO_SUCH_VARIABLE%/p"_s;
    // The first two signs enclose no name, so one is kept and the search goes on from the second.
    // That one opens %off%, an unknown name that stays as written and uses up the sign before
    // HOME, so HOME% has no opening sign left.
    QTest::newRow("%% names nothing") << u"50%%off%HOME%"_s << u"50%%off%HOME%"_s;
    // Here the second sign opens a known name: "x%" stays and %HOME% after it is replaced.
    QTest::newRow("%% then a name") << u"x%%HOME%"_s << u"x%"_s + home;
    QTest::newRow("an unclosed name") << u"a%HOME"_s << u"a%HOME"_s;
    // Where the variable is not set, the user's general data folder stands in for it.
    QTest::newRow("the form's own")
        << u"%LOCALAPPDATA%\\bds.exe.WebView2"_s
        << QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               u"/bds.exe.WebView2"_s;
}

void TestBrowserWindow::userDataFolderExpands()
{
    QFETCH(QString, folder);
    QFETCH(QString, expanded);
    if (qEnvironmentVariableIsSet("LOCALAPPDATA") && folder.contains(u"LOCALAPPDATA"_s))
        QSKIP("LOCALAPPDATA is set here");
    // A static function, so this needs neither a window nor a page.
    QCOMPARE(TBrowserProfile::ExpandUserDataFolder(folder), expanded);
}

#include "tst_browserwindow.moc"
