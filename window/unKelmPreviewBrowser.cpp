#include "unKelmPreviewBrowser.h"
#include "ui_unKelmPreviewBrowser.h"

#include "unAccessible.h"
#include "unAddressHistory.h"
#include "unBrowserProfile.h"
#include "unDialogs.h"
#include "unFailureReport.h"
#include "unForms.h"
#include "unHistoryStart.h"
#include "unImageList.h"
#include "unKelmPreviewBrowserHelp.h"
#include "unPageClosing.h"
#include "unPageDialogs.h"
#include "unScreen.h"
#include "unStartupMarks.h"
#include "unWebBrowser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>

namespace {

constexpr QStringView AppTitle = u"Tamberly Preview Browser";

// Blank as far as opening an address goes: nothing but blanks and control characters.
bool IsBlank(const QString &address)
{
    return std::all_of(address.cbegin(), address.cend(),
                       [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace

TfrmKelmPreviewBrowser::TfrmKelmPreviewBrowser(TBrowserProfile &profile, QStringView homeSiteHost,
                                               QWidget *parent)
    : TfrmKelmPreviewBrowser(profile, nullptr, homeSiteHost, parent)
{}

TfrmKelmPreviewBrowser::TfrmKelmPreviewBrowser(TBrowserProfile &profile,
                                               std::unique_ptr<THistoryStart> historyStart,
                                               QStringView homeSiteHost, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmKelmPreviewBrowser>()),
      m_history(new TAddressHistory(this)), m_historyStart(std::move(historyStart)),
      m_homeSiteHost(homeSiteHost.toString())
{
    // Beside building the window and starting the engine; FormCreate takes what it read.
    if (!m_historyStart)
        m_historyStart = std::make_unique<THistoryStart>(HistoryFileName.toString());
    const QString formFont = QStringLiteral("MS Sans Serif");
    setFont(toolkit::FormFont(formFont, 11));
    ui->setupUi(this);
    ui->ToolBar1->setFont(toolkit::FormFont(formFont, 11, QFont::Bold));
    TImageList(QStringLiteral(":/ImageList1")).ShowIn(*ui->ToolBar1);
    ui->btnOpenen->setIcon(toolkit::PngIcon(QStringLiteral(":/images/goto.png")));
    MarkStartupStep("form built");
    // A reader says what the box is, then the address in it.
    toolkit::NameByAccessibleName(ui->cmbAdres);
    ui->cmbAdres->lineEdit()->setAccessibleName(ui->cmbAdres->accessibleName());
    // The frames only lay out the toolbar and the address strip: a reader meets two tool
    // bars, and passes over the rest and the separators.
    toolkit::ShowAs(this, QAccessible::Window);
    toolkit::ShowAs(ui->ToolBar1, QAccessible::ToolBar);
    toolkit::ShowAs(ui->Panel4, QAccessible::ToolBar);
    for (QWidget *frame : {ui->Panel1, ui->Panel2, ui->Panel3})
        toolkit::ShowAs(frame, QAccessible::Client);
    for (QWidget *separator : {ui->ToolButton3, ui->ToolButton8, ui->Bevel1, ui->Bevel2})
        toolkit::LeaveOut(separator);
    toolkit::LeaveOut(ui->MainMenu1); // no entries: nothing to read
    // Paths are case-sensitive: neither the inline completion nor the box's own matching when
    // it loses the focus may change the letter case of what the person typed.
    ui->cmbAdres->completer()->setCaseSensitivity(Qt::CaseSensitive);
    // Typed or picked, the box holds the person's address until they open it or press Esc.
    connect(ui->cmbAdres->lineEdit(), &QLineEdit::textEdited, this, [this] { m_editing = true; });
    connect(ui->cmbAdres, &QComboBox::textActivated, this, [this] { m_editing = true; });
    // The box's own key presses, before the box acts on them.
    ui->cmbAdres->installEventFilter(this);
    toolkit::CentreOnFirstShow(*this);

    profile.Attach(*ui->WebBrowser);
    MarkStartupStep("page attached");
    // Closing asks the page first; the page's own window.close() does not close this window.
    new TPageClosing(*this, *ui->WebBrowser, false);
    // From the first title on, the box follows the page's address also where the page moves
    // within itself (#/3, pushState) without a new title, and shows the page's own address
    // again when the person stays on it rather than leave for the typed one.
    connect(ui->WebBrowser, &QWebEngineView::urlChanged, this, [this] {
        if (m_titleShown)
            ShowPageAddressUnlessTyping();
    });
    connect(ui->WebBrowser->PageDialogs(), &TPageDialogs::LeaveRefused, this,
            &TfrmKelmPreviewBrowser::ShowPageAddress);
    FormCreate(this);
    // The box's item list is the history itself, given to it once the start page is asked
    // for: as it gets the list, the box shows the first entry, which the page need not wait
    // for. It stays empty until the first title.
    ui->cmbAdres->setModel(m_history);
    // A save that merged in another copy's lines shows the list anew, which empties the box:
    // what it held, typed or shown, stays. Connected after the box took the model, so these
    // run after the box's own handlers, which select the first entry.
    connect(m_history, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_keptText = ui->cmbAdres->currentText();
        m_keptCursor = ui->cmbAdres->lineEdit()->cursorPosition();
    });
    connect(m_history, &QAbstractItemModel::modelReset, this, [this] {
        ui->cmbAdres->setEditText(m_keptText);
        ui->cmbAdres->lineEdit()->setCursorPosition(m_keptCursor);
    });
    ui->cmbAdres->setCurrentIndex(-1);
}

TfrmKelmPreviewBrowser::~TfrmKelmPreviewBrowser() = default;

void TfrmKelmPreviewBrowser::FormCreate(QObject * /*Sender*/)
{
    try {
        const QString file = HistoryFileName.toString();
        if (THistoryStore::Exists(file))
            m_history->Replace(m_historyStart->Read(m_historyStore, file));
        MarkStartupStep("history loaded");
        // A long history takes a while to write: beside the engine's start, not before it.
        NavigateToAddress(u"https://" + m_homeSiteHost, TSave::Background);
    } catch (...) {
        // Start-up goes on quietly: the window still opens, the address box still works.
    }
}

void TfrmKelmPreviewBrowser::NavigateToAddress(const QString &address, TSave save)
{
    if (IsBlank(address))
        return;
    ui->WebBrowser->Navigate(address);
    // The list a save at start merged in comes first.
    m_historyStart->Finish();
    if (m_history->IndexOf(address) < 0) {
        m_history->Add(address);
        if (save == TSave::Background) {
            // The rest follows the save, and only if it succeeds, as it does here; the focus
            // not from under typing the person began meanwhile.
            m_historyStart->Save(m_historyStore, HistoryFileName.toString(), m_history->Lines(),
                                 [this](history::THistoryLines saved) {
                                     m_history->Replace(std::move(saved));
                                     blnOpenSite = true;
                                     if (!m_editing)
                                         ui->WebBrowser->SetFocus();
                                 });
            return;
        }
        m_history->Replace(m_historyStore.Save(HistoryFileName.toString(), m_history->Lines()));
    }
    blnOpenSite = true;
    ui->WebBrowser->SetFocus();
}

void TfrmKelmPreviewBrowser::cmbAdresKeyPress(QObject * /*Sender*/, QChar &Key)
{
    if (Key == QChar(toolkit::VK_RETURN)) {
        NavigateToAddress(ui->cmbAdres->currentText());
        Key = QChar(0);
    }
}

void TfrmKelmPreviewBrowser::btnOpenenClick()
{
    toolkit::CatchAndReport([this] { NavigateToAddress(ui->cmbAdres->currentText()); });
}

void TfrmKelmPreviewBrowser::WebBrowserDocumentTitleChanged(const QString &ADocumentTitle)
{
    toolkit::CatchAndReport([&] {
        setWindowTitle(toolkit::LiteralCaption(AppTitle + u" + " + ADocumentTitle));
        if (!m_titleShown)
            MarkStartupStep("title");
        m_titleShown = true;
        ShowPageAddressUnlessTyping();
    });
}

void TfrmKelmPreviewBrowser::ShowPageAddressUnlessTyping()
{
    // A page that keeps changing must not take the box from under the person's typing.
    if (!(m_editing && ui->cmbAdres->hasFocus()))
        ShowPageAddress();
}

void TfrmKelmPreviewBrowser::ShowPageAddress()
{
    ui->cmbAdres->setEditText(ui->WebBrowser->LocationURL());
    m_editing = false;
}

void TfrmKelmPreviewBrowser::Guarded(const std::function<void()> &command)
{
    toolkit::CatchAndReport([&] {
        try {
            command();
        } catch (const std::exception &failure) {
            toolkit::ShowMessage(u"Er is een fout opgetreden: " +
                                 QString::fromUtf8(failure.what()));
        }
    });
}

void TfrmKelmPreviewBrowser::tlbTerugClick()
{
    Guarded([this] {
        if (blnOpenSite)
            ui->WebBrowser->GoBack();
    });
}

void TfrmKelmPreviewBrowser::tlbVerderClick()
{
    Guarded([this] {
        if (blnOpenSite)
            ui->WebBrowser->GoForward();
    });
}

void TfrmKelmPreviewBrowser::tlbStopClick()
{
    Guarded([this] {
        if (blnOpenSite)
            ui->WebBrowser->Stop();
    });
}

void TfrmKelmPreviewBrowser::tlbVernieuwenClick()
{
    Guarded([this] {
        if (blnOpenSite)
            ui->WebBrowser->Refresh();
    });
}

void TfrmKelmPreviewBrowser::tlbHomeClick()
{
    Guarded([this] { ui->WebBrowser->Navigate(u"http://" + m_homeSiteHost); });
}

void TfrmKelmPreviewBrowser::tlbInfoClick()
{
    toolkit::CatchAndReport([this] {
        if (!frmInfo)
            frmInfo = new TfrmInfo(this);
        frmInfo->show();
        frmInfo->raise();
        frmInfo->activateWindow();
    });
}

void TfrmKelmPreviewBrowser::FormKeyDown(QObject * /*Sender*/, quint16 &Key,
                                         Qt::KeyboardModifiers /*Shift*/)
{
    if (Key == toolkit::VK_F5)
        ui->WebBrowser->Refresh();
}

bool TfrmKelmPreviewBrowser::event(QEvent *event)
{
    // The native window exists from now on: keys arrive there before the focused control.
    if (event->type() == QEvent::WinIdChange && windowHandle())
        windowHandle()->installEventFilter(this);
    return QWidget::event(event);
}

bool TfrmKelmPreviewBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto &keyEvent = static_cast<const QKeyEvent &>(*event);

    // Keys arrive at the window before its focused control. Those typed inside the browser
    // area belong to the browser.
    if (watched == windowHandle()) {
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() == this && !ui->WebBrowser->isAncestorOf(focus) &&
            focus != ui->WebBrowser) {
            quint16 key = toolkit::VirtualKey(keyEvent);
            toolkit::CatchAndReport([&] { FormKeyDown(this, key, keyEvent.modifiers()); });
        }
        return false;
    }

    if (watched == ui->cmbAdres) {
        if (keyEvent.key() == Qt::Key_Escape && !ui->cmbAdres->view()->isVisible()) {
            ShowPageAddress(); // as browsers do: Esc undoes the typing
            return false;
        }
        const bool enter = keyEvent.key() == Qt::Key_Return || keyEvent.key() == Qt::Key_Enter;
        QChar key = enter ? QChar(toolkit::VK_RETURN)
                          : (keyEvent.text().isEmpty() ? QChar() : keyEvent.text().front());
        if (key.isNull())
            return false;
        toolkit::CatchAndReport([&] { cmbAdresKeyPress(ui->cmbAdres, key); });
        return key.isNull(); // a handler that cleared the character ate the key
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmKelmPreviewBrowser::focusNextPrevChild(bool next)
{
    // Tab moves only between "Go To" and the address box.
    const QWidget *focus = QApplication::focusWidget();
    if (focus == ui->btnOpenen) {
        ui->cmbAdres->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (focus == ui->cmbAdres || focus == ui->cmbAdres->lineEdit()) {
        ui->btnOpenen->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}
