// The "Info.." window: opened from the toolbar, at most one, closed by its caption.

#include "ui_unKelmPreviewBrowser.h"
#include "unKelmPreviewBrowserHelp.h"
#include "unLabel.h"
#include "unReaderView.h"
#include "unWindowFixture.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Drives the "Info.." window through a real browser window and checks its look, its single
// instance, its ways of closing and what accessibility tools read from it. Each test opens it from
// the toolbar and reaches it through the global frmInfo, which must be null again as soon as the
// window closes, while the object itself may live until the event loop runs. Tests therefore keep
// a QPointer of their own to see the later deletion. The count below takes in hidden top-level
// windows too, so a closed window that was never freed still shows up.
int AboutWindowCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<TfrmInfo *>(widget) != nullptr;
    return count;
}

} // namespace

// The class is defined in a .cpp file, so its moc output has to be included at the end of this
// file.
class TestAboutWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and init() and cleanup() around each test, or
    // around each data row where a test has rows.
    void initTestCase();
    void init();
    void cleanup();

    void layout();
    void infoTwiceLeavesOneWindow();
    void eitherCaptionLabelCloses_data();
    void eitherCaptionLabelCloses();
    void desktopCloseAlsoClearsTheReference();
    void reopensFreshAndCentred();
    void staysOnTopWithoutBlockingTheBrowser();
    void closingMainWindowEndsTheProgram();
    void readerHearsTheCaptionOnce();

private:
    // Declared before the window, so that it is destroyed after it.
    enginetest::TWindowFixture m_fixture;
    std::unique_ptr<TfrmKelmPreviewBrowser> m_window;
};

void TestAboutWindow::initTestCase()
{
    toolkit::InstallFontSubstitutes();
    QVERIFY(m_fixture.Start(this));
    m_fixture.Server.setPage(u"/"_s, enginetest::Page("Start"));
    QApplication::setQuitOnLastWindowClosed(false); // only the test that asks for it quits
}

void TestAboutWindow::init()
{
    QVERIFY(m_fixture.EnterNewFolder());
    m_window = m_fixture.OpenWindow();
}

void TestAboutWindow::cleanup()
{
    // Also runs after a failed test, so a window left open there does not reach the next one.
    // Resetting an already empty pointer does nothing.
    m_window.reset();
    QCOMPARE(frmInfo.data(), nullptr); // gone with the window that owned it
    m_fixture.LeaveFolder();
}

void TestAboutWindow::layout()
{
    m_window->tlbInfoClick();
    QVERIFY(frmInfo);
    QCOMPARE(frmInfo->windowTitle(), u"Info.."_s);
    QCOMPARE(frmInfo->size(), QSize(421, 332));
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(frmInfo->minimumSize(), frmInfo->maximumSize());

    const auto *image = frmInfo->findChild<QLabel *>(u"Image1"_s);
    QVERIFY(image);
    // One pixel larger than the window each way, so the picture reaches past the right and bottom
    // edges.
    QCOMPARE(image->geometry(), QRect(0, 0, 422, 333));
    QCOMPARE(image->pixmap().size(), QSize(422, 333));
    QCOMPARE(image->pixmap().depth(), 32);

    struct Expected
    {
        const char *name;
        QRect geometry; // sized for the fonts it was drawn with; the text always fits
        QString text;
        int pixelHeight;
        bool bold;
    };
    const Expected labels[] = {
        {"Label2", {289, 289, 131, 38}, u"Así es..."_s, 32, false},
        {"Label1", {289, 281, 131, 38}, u"Así es..."_s, 32, false},
        {"Label3", {224, 40, 175, 16}, u"Versión  1.3.1   Julio 2024"_s, 13, true},
        {"Label4",
         {18, 126, 345, 13},
         u"\"Halden Tamberly\" ::La unión de Los Cuatro Elementos en Uno."_s,
         12,
         true},
    };
    // Direct children come in stacking order, lowest first, so a higher index means nearer to the
    // viewer.
    const QList<QLabel *> stacked =
        image->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (const Expected &expected : labels) {
        const auto *label = frmInfo->findChild<QLabel *>(QLatin1StringView(expected.name));
        QVERIFY2(label, expected.name);
        // Only the corner is compared exactly, as the width depends on the fonts installed. It
        // must hold the text and stay inside the window: right() is x + width - 1, so Label1 at
        // 289 with width 131 ends at 419, below 421, and could grow to 132 at most.
        QCOMPARE(label->pos(), expected.geometry.topLeft());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(expected.text));
        QVERIFY(label->geometry().right() < frmInfo->width());
        QCOMPARE(label->text(), expected.text);
        // pixelSize() is -1 for a font set in points, so this also proves that the size was given
        // in pixels.
        QCOMPARE(label->font().pixelSize(), expected.pixelHeight);
        QCOMPARE(label->font().bold(), expected.bold);
        QVERIFY(!label->autoFillBackground());
    }
    // Stacking: the picture at the bottom, the white caption above its shadow.
    QCOMPARE(stacked.indexOf(image), 0);
    QVERIFY(stacked.indexOf(frmInfo->findChild<QLabel *>(u"Label1"_s)) >
            stacked.indexOf(frmInfo->findChild<QLabel *>(u"Label2"_s)));
    const auto *caption = frmInfo->findChild<QLabel *>(u"Label1"_s);
    QCOMPARE(caption->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(Qt::white));
    frmInfo->close();
}

void TestAboutWindow::infoTwiceLeavesOneWindow()
{
    QTest::mouseClick(m_window->Controls().tlbInfo, Qt::LeftButton);
    // A QPointer turns null if the second click deletes the window, where a raw pointer would
    // dangle.
    QPointer<TfrmInfo> first = frmInfo;
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QTest::mouseClick(m_window->Controls().tlbInfo, Qt::LeftButton);
    QCOMPARE(frmInfo.data(), first.data());
    QCOMPARE(AboutWindowCount(), 1);
    QVERIFY(first->isVisible());
    first->close();
}

void TestAboutWindow::eitherCaptionLabelCloses_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("white caption") << u"Label1"_s;
    QTest::newRow("shadow") << u"Label2"_s;
}

// With the 38-pixel heights listed in layout(), Label1 covers rows 281 to 318 and Label2 rows 289
// to 326. A click 3 pixels above the bottom of Label2 lands on row 289 + 35 = 324, clear of
// Label1.
void TestAboutWindow::eitherCaptionLabelCloses()
{
    QFETCH(QString, label);
    m_window->tlbInfoClick();
    QPointer<TfrmInfo> about = frmInfo;
    QVERIFY(QTest::qWaitForWindowExposed(about));
    auto *target = about->findChild<TLabel *>(label);
    QVERIFY(target);
    // Label2 shows only below Label1: click where it is not covered.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, target->height() - 3));
    // Checked without running the event loop: the reference has to be cleared during the close,
    // not by the later deletion.
    QCOMPARE(frmInfo.data(), nullptr);
    QTRY_COMPARE(about.data(), nullptr); // freed once the close has finished
    QCOMPARE(AboutWindowCount(), 0);
}

void TestAboutWindow::desktopCloseAlsoClearsTheReference()
{
    m_window->tlbInfoClick();
    QPointer<TfrmInfo> about = frmInfo;
    // windowHandle() is null until the native window exists, so the wait has to come first.
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // What the desktop's close keys do: a close request to the window itself.
    QVERIFY(about->windowHandle()->close());
    QCOMPARE(frmInfo.data(), nullptr);
    QTRY_COMPARE(about.data(), nullptr);
}

void TestAboutWindow::reopensFreshAndCentred()
{
    m_window->tlbInfoClick();
    QPointer<TfrmInfo> first = frmInfo;
    QVERIFY(QTest::qWaitForWindowExposed(first));
    // Moved off centre so that a reused window or a remembered position would fail the check
    // below.
    first->move(10, 10);
    first->close();
    QTRY_COMPARE(first.data(), nullptr);

    m_window->tlbInfoClick();
    QVERIFY(frmInfo);
    QVERIFY(QTest::qWaitForWindowExposed(frmInfo));
    const QPoint centre = frmInfo->screen()->availableGeometry().center();
    const QPoint actual = frmInfo->frameGeometry().center();
    // Allows for rounding when sizes are halved: an offset of (1, 1) passes, (2, 1) does not.
    QVERIFY2((actual - centre).manhattanLength() <= 2,
             qPrintable(u"%1,%2"_s.arg(actual.x()).arg(actual.y())));
    frmInfo->close();
}

void TestAboutWindow::staysOnTopWithoutBlockingTheBrowser()
{
    m_window->tlbInfoClick();
    QVERIFY(QTest::qWaitForWindowExposed(frmInfo));
    const Qt::WindowFlags flags = frmInfo->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!frmInfo->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The browser window's own: kept above it also by a desktop that keeps nothing on top.
    QCOMPARE(frmInfo->windowHandle()->transientParent(), m_window->windowHandle());

    // The browser window keeps working underneath.
    m_window->Controls().cmbAdres->setEditText(u"still typing"_s);
    QTest::mouseClick(m_window->Controls().tlbInfo, Qt::LeftButton);
    QCOMPARE(AboutWindowCount(), 1);
    QVERIFY(m_window->isEnabled());
    frmInfo->close();
}

void TestAboutWindow::closingMainWindowEndsTheProgram()
{
    // The program's own event loop, ended by closing the main window while "Info.." is open.
    QApplication::setQuitOnLastWindowClosed(true);
    QPointer<TfrmInfo> about;
    bool opened = false;
    // Fires only once exec() is running. The lambda refers to locals of this function, which stay
    // alive because exec() returns first.
    QTimer::singleShot(0, this, [&] {
        m_window->tlbInfoClick();
        about = frmInfo;
        opened = about && about->isVisible();
        QTimer::singleShot(50, m_window.get(), [this] { m_window->close(); });
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a loop that would otherwise hang after 30 seconds, with exit code 1 to tell it from a
    // normal quit.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QApplication::exit(1); });
    watchdog.start(30000);
    const int exitCode = QApplication::exec();
    // Restored before the checks, since a failing one returns at once and would leave the setting
    // on for later tests.
    QApplication::setQuitOnLastWindowClosed(false);

    QCOMPARE(exitCode, 0);
    // A single-shot timer goes inactive when it fires, so this shows that the loop ended by
    // itself.
    QVERIFY(watchdog.isActive());
    QVERIFY(opened);
    m_window.reset(); // what the end of main() does: nothing of the about window outlives it
    QCOMPARE(about.data(), nullptr);
    QCOMPARE(frmInfo.data(), nullptr);
}

// The caption's shadow is drawn text: a reader meets the caption once, and how it closes.
void TestAboutWindow::readerHearsTheCaptionOnce()
{
    m_window->tlbInfoClick();
    QVERIFY(QTest::qWaitForWindowExposed(frmInfo));
    // One line per accessible object, indented two spaces per level. The caption text belongs to
    // both Label1 and Label2 but may appear only once.
    const QStringList expected{
        u"Window \"Info..\""_s,
        u"  Client \"\""_s,
        u"    Graphic \"Tamberly Preview Browser\""_s,
        u"    StaticText \"Así es...\""_s,
        u"    StaticText \"Versión  1.3.1   Julio 2024\""_s,
        u"    StaticText \"\"Halden Tamberly\" ::La unión de Los Cuatro Elementos en Uno.\""_s,
    };
    QCOMPARE(enginetest::ReaderView(frmInfo), expected);
    const auto *caption = frmInfo->findChild<QLabel *>(u"Label1"_s);
    // The cast is needed because the query takes a non-const object.
    QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<QLabel *>(caption))
                 ->text(QAccessible::Description),
             u"Closes this window (Esc)"_s);
    frmInfo->close();
}

TAMBERLY_ENGINE_TEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
