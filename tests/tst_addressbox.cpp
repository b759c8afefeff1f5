// How the address box and the caption treat what the person types and what pages send,
// against the real engine and a local server.

#include "ui_unKelmPreviewBrowser.h"
#include "unAddressHistory.h"
#include "unComboBox.h"
#include "unFiles.h"
#include "unReaderView.h"
#include "unWebBrowser.h"
#include "unWindowFixture.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QWindow>

using namespace Qt::StringLiterals;
using enginetest::LoadTimeout;
using enginetest::Page;

namespace {

// A long list that counts how often an item is read.
class TCountingList final : public QAbstractListModel
{
public:
    // A valid parent gets zero rows because the list is flat. With 100000 items, one pass over
    // them would overshoot the limit of 100 reads checked at the end of the test.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 100000;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Counts calls for every role, so asking an item for its icon or font weighs as much as
        // asking for its text.
        ++reads;
        return role == Qt::DisplayRole ? QVariant(u"https://site%1.example/"_s.arg(index.row()))
                                       : QVariant();
    }
    mutable int reads = 0;
};

} // namespace

// The fixture lasts for the whole run, while each test or data row gets a folder of its own from
// init() and opens its own window there.
class TestAddressBox final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { m_fixture.LeaveFolder(); }

    void openedAsTyped_data();
    void openedAsTyped();
    void emptyUntilTheFirstTitle();
    void captionShowsTheTitleLiterally_data();
    void captionShowsTheTitleLiterally();
    void typingOutlastsTitleChanges();
    void typingOutlastsAMergedList();
    void followsThePageWithinItself_data();
    void followsThePageWithinItself();
    void accessibleNames_data();
    void accessibleNames();
    void toolbarsAsAReaderMeetsThem();
    void listMadeWhenFirstOpened();
    void sizedWithoutReadingItsItems();

private:
    enginetest::TWindowFixture m_fixture;
    // Refers into m_fixture, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    TTestServer &m_server = m_fixture.Server;
};

void TestAddressBox::initTestCase()
{
    QVERIFY(m_fixture.Start(this));
    m_server.setPage(u"/"_s, Page("Start"));
    // Two pages whose paths differ in letter case only. Their titles differ, so the caption tells
    // which of them was served.
    m_server.setPage(u"/case-page"_s, Page("Lower"));
    m_server.setPage(u"/CASE-PAGE"_s, Page("Upper"));
    m_server.setPage(u"/deck"_s, Page("Deck"));
    // The title starts as 0 and then counts up every 50 ms, giving a steady stream of title
    // changes without another load.
    m_server.setPage(u"/clock"_s,
                     Page("0", "let n = 0; setInterval(() => document.title = String(++n), 50);"));
}

void TestAddressBox::init()
{
    QVERIFY(m_fixture.EnterNewFolder());
}

void TestAddressBox::openedAsTyped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << u"Enter"_s;
    QTest::newRow("Go To") << u"Go To"_s;
    QTest::newRow("Tab, then Go To") << u"Tab"_s;
}

void TestAddressBox::openedAsTyped()
{
    // The stored spelling differs from the typed one in letter case only; paths are
    // case-sensitive, so the typed one is what has to be asked for.
    QFETCH(QString, how);
    QVERIFY(testfiles::WriteFile(m_fixture.HistoryPath(), "http://alpha.test/case-page\r\n"));
    auto window = m_fixture.OpenWindow();
    const auto &ui = window->Controls();
    // The start page has to be asked for first, so that its own navigation does not get mixed up
    // with the typed one.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/"_s), 1, LoadTimeout);

    const QString typed = u"http://alpha.test/CASE-PAGE"_s;
    QVERIFY(enginetest::TypeAddress(*window, typed));
    // The Tab row also takes the else branch: it moves the focus with the key, then clicks like
    // the Go To row.
    if (how == u"Enter") {
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    } else {
        if (how == u"Tab") {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QTRY_VERIFY(ui.btnOpenen->hasFocus());
            // Leaving the box must not swap the text for the stored spelling, so it is checked
            // before the click can open anything.
            QCOMPARE(ui.cmbAdres->currentText(), typed);
        }
        QTest::mouseClick(ui.btnOpenen, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(u"/CASE-PAGE"_s), 1, LoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Upper"_s,
                              LoadTimeout);
    // Request paths are compared with their case, so zero here shows that the stored spelling was
    // not asked for, not even before the typed one.
    QCOMPARE(m_server.requestCount(u"/case-page"_s), 0);
}

void TestAddressBox::emptyUntilTheFirstTitle()
{
    QVERIFY(testfiles::WriteFile(m_fixture.HistoryPath(),
                                 "http://alpha.test/one\r\nhttp://alpha.test/two\r\n"));
    // Made directly instead of through OpenWindow(), so the box can be looked at before the window
    // is shown.
    auto window =
        std::make_unique<TfrmKelmPreviewBrowser>(*m_fixture.Profile, enginetest::HomeHost);
    const auto &ui = window->Controls();
    // The constructor has already read the file and added the start page, yet none of the three
    // items may appear as the box's text.
    QCOMPARE(ui.cmbAdres->count(), 3); // the two read and the start page
    QCOMPARE(ui.cmbAdres->currentText(), QString());
    window->show();
    QCOMPARE(ui.cmbAdres->currentText(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Start"_s,
                              LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), ui.WebBrowser->LocationURL());
}

void TestAddressBox::captionShowsTheTitleLiterally_data()
{
    // Qt takes [*] in a window title as the place for the modified marker and reads a doubled
    // [*][*] as one literal [*]. Passed on as it is, "Page [*]" would lose its marker and "[*][*]"
    // would shrink to one.
    QTest::addColumn<QString>("title");
    QTest::newRow("modified marker") << u"Page [*]"_s;
    QTest::newRow("two markers") << u"[*][*]"_s;
    QTest::newRow("markup") << u"<b>bold</b> &amp;"_s;
}

void TestAddressBox::captionShowsTheTitleLiterally()
{
    QFETCH(QString, title);
    QVERIFY(m_fixture.BlockHistory()); // no start page: only the title set here arrives
    auto window = m_fixture.OpenWindow();
    // The handler is called directly, so the title reaches the caption exactly as written in the
    // row, with no page or HTML parsing between.
    window->WebBrowserDocumentTitleChanged(title);
    // What the window system is told, after Qt's own reading of the caption.
    QCOMPARE(window->windowHandle()->title(), u"Tamberly Preview Browser + "_s + title);
}

void TestAddressBox::typingOutlastsTitleChanges()
{
    auto window = m_fixture.OpenWindow();
    const auto &ui = window->Controls();
    window->NavigateToAddress(m_fixture.Local(u"/clock"_s));
    QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 2, LoadTimeout);
    const QString page = ui.WebBrowser->LocationURL();
    QCOMPARE(ui.cmbAdres->currentText(), page);

    QVERIFY(enginetest::TypeAddress(*window, u"http://alpha.test/half-typ"_s));
    // Cleared only after the typing, so the three changes waited for all happen while the
    // half-typed address is in the box.
    titles.clear();
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 3, LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), u"http://alpha.test/half-typ"_s);

    // Esc gives the box back to the page.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QCOMPARE(ui.cmbAdres->currentText(), page);
    // And the page's address follows it again.
    titles.clear();
    // Text set by the program does not count as typing, so the next title change may replace it.
    ui.cmbAdres->setEditText(u"stale"_s);
    QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 1, LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), page);
}

// A save that merged in another copy's lines shows the list anew: what the person is typing,
// and where, stays.
void TestAddressBox::typingOutlastsAMergedList()
{
    auto window = m_fixture.OpenWindow();
    const auto &ui = window->Controls();
    QTRY_VERIFY_WITH_TIMEOUT(window->OpenSite(), LoadTimeout); // the start's save is in
    QVERIFY(enginetest::TypeAddress(*window, u"http://alpha.test/half-typ"_s));
    ui.cmbAdres->lineEdit()->setCursorPosition(7);

    // The other copy's line goes in front of the single start page, so the list grows to two and
    // the existing item moves from row 0 to row 1.
    window->History().Replace(history::THistoryLines::Read(
        "https://other.example/\r\n" + window->History().Items().join(u"\r\n").toUtf8()));
    QCOMPARE(ui.cmbAdres->count(), 2);
    QCOMPARE(ui.cmbAdres->currentText(), u"http://alpha.test/half-typ"_s);
    QCOMPARE(ui.cmbAdres->lineEdit()->cursorPosition(), 7);
}

void TestAddressBox::followsThePageWithinItself_data()
{
    // How slide decks and single-page applications move without loading another page.
    QTest::addColumn<QString>("script");
    // Added to the address of /deck to make the expected text: pushState to /deck/2 gives "/2",
    // while replaceState with a bare query keeps the path and gives "?slide=4".
    QTest::addColumn<QString>("after"); // what follows the page's address
    QTest::newRow("fragment") << u"location.hash = '#/3'"_s << u"#/3"_s;
    QTest::newRow("pushState") << u"history.pushState({}, '', '/deck/2')"_s << u"/2"_s;
    QTest::newRow("replaceState") << u"history.replaceState({}, '', '?slide=4')"_s << u"?slide=4"_s;
}

void TestAddressBox::followsThePageWithinItself()
{
    QFETCH(QString, script);
    QFETCH(QString, after);
    auto window = m_fixture.OpenWindow();
    const auto &ui = window->Controls();
    const QString deck = m_fixture.Local(u"/deck"_s);
    window->NavigateToAddress(deck);
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Tamberly Preview Browser + Deck"_s,
                              LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), deck);

    ui.WebBrowser->page()->runJavaScript(script);
    // The script runs in the page's process and its effect arrives later, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(ui.cmbAdres->currentText(), deck + after, LoadTimeout);
    // The title has stayed the same, so the box cannot have relied on a title change to learn the
    // new address.
    QCOMPARE(window->windowTitle(), u"Tamberly Preview Browser + Deck"_s);

    // Never from under the person's typing.
    QVERIFY(enginetest::TypeAddress(*window, u"http://alpha.test/typ"_s));
    ui.WebBrowser->page()->runJavaScript(u"history.pushState({}, '', '/deck/typed-over')"_s);
    // Waits for the engine's own address rather than the box. Once that has moved, the box has had
    // its chance to be overwritten.
    QTRY_COMPARE_WITH_TIMEOUT(ui.WebBrowser->url().path(), u"/deck/typed-over"_s, LoadTimeout);
    QCOMPARE(ui.cmbAdres->currentText(), u"http://alpha.test/typ"_s);
}

// These names are separate from the buttons' text, which for most tool buttons is just the object
// name, such as tlbVerder.
void TestAddressBox::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("tlbTerug") << u"tlbTerug"_s << u"Back"_s;
    QTest::newRow("tlbVerder") << u"tlbVerder"_s << u"Forward"_s;
    QTest::newRow("tlbStop") << u"tlbStop"_s << u"Stop"_s;
    QTest::newRow("tlbVernieuwen") << u"tlbVernieuwen"_s << u"Refresh"_s;
    QTest::newRow("tlbHome") << u"tlbHome"_s << u"Home"_s;
    QTest::newRow("tlbInfo") << u"tlbInfo"_s << u"Info"_s;
    QTest::newRow("cmbAdres") << u"cmbAdres"_s << u"Address"_s;
    QTest::newRow("btnOpenen") << u"btnOpenen"_s << u"Go To"_s;
}

void TestAddressBox::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QVERIFY(m_fixture.BlockHistory());
    auto window = m_fixture.OpenWindow();
    auto *widget = window->findChild<QWidget *>(control);
    // findChild() gives null when no control has that object name, so a renamed control fails
    // here.
    QVERIFY(widget);
    const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

// The frames that lay out the window say what they hold or nothing at all; the separators
// drawn between the buttons are not read out.
void TestAddressBox::toolbarsAsAReaderMeetsThem()
{
    QVERIFY(m_fixture.BlockHistory());
    auto window = m_fixture.OpenWindow();
    const auto &ui = window->Controls();
    // Two more blanks mean one level deeper. The edit field inside the combo box repeats its name,
    // and a separator that became readable would add a line and fail the comparison.
    const QStringList expected{
        u"Client \"\""_s,
        u"  Client \"\""_s,
        u"    ToolBar \"Toolbar\""_s,
        u"      Button \"Back\""_s,
        u"      Button \"Forward\""_s,
        u"      Button \"Stop\""_s,
        u"      Button \"Refresh\""_s,
        u"      Button \"Home\""_s,
        u"      Button \"Info\""_s,
        u"    ToolBar \"Address bar\""_s,
        u"      ComboBox \"Address\""_s,
        u"        EditableText \"Address\""_s,
        u"      Button \"Go To\""_s,
    };
    QCOMPARE(enginetest::ReaderView(ui.Panel2), expected);
    QCOMPARE(QAccessible::queryAccessibleInterface(ui.Panel1)->role(), QAccessible::Client);
    QCOMPARE(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Window);
}

void TestAddressBox::listMadeWhenFirstOpened()
{
    auto window = m_fixture.OpenWindowOnStartPage();
    QComboBox *box = window->Controls().cmbAdres;
    QVERIFY(box->isEditable());
    // Looked up with findChild() because QComboBox::view() would itself create the list whose
    // absence is being checked.
    QVERIFY(!box->findChild<QAbstractItemView *>());

    box->showPopup();
    const QAbstractItemView *list = box->findChild<QAbstractItemView *>();
    QVERIFY(list);
    QTRY_VERIFY(list->isVisible());
    // The same object, not a copy: the popup reads straight from the window's history.
    QCOMPARE(list->model(), &window->History());
    QCOMPARE(list->model()->rowCount(), 1); // the start page
    box->hidePopup();
}

void TestAddressBox::sizedWithoutReadingItsItems()
{
    // Declared first so that it outlives the box using it. The box in turn comes after its parent
    // form, so it is destroyed first and the form does not try to delete it.
    TCountingList items;
    QWidget form;
    TComboBox box(&form);
    // By default a QComboBox measures every item when it works out its size hint, which here would
    // mean at least 100000 reads.
    box.setModel(&items);
    (void)box.sizeHint();
    (void)box.minimumSizeHint();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A box that skips its items still has to come out with a usable height.
    QVERIFY(box.sizeHint().height() > 0);
    // The item it shows is read a few times over; the list as a whole never.
    QVERIFY2(items.reads < 100, qPrintable(QString::number(items.reads)));
}

TAMBERLY_ENGINE_TEST_MAIN(TestAddressBox)
#include "tst_addressbox.moc"
