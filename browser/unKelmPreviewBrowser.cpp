#include "unKelmPreviewBrowser.h"
#include "ui_unKelmPreviewBrowser.h"

#include "unAddressHistory.h"
#include "unDialogs.h"
#include "unFailureReport.h"
#include "unKelmPreviewBrowserHelp.h"
#include "unWebBrowser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include <algorithm>

QPointer<TfrmKelmPreviewBrowser> frmKelmPreviewBrowser;

namespace {

constexpr QStringView AppTitle = u"Tamberly Preview Browser";

// Blank as far as opening an address goes: nothing but blanks and control characters.
bool IsBlank(const QString &address)
{
    return std::all_of(address.cbegin(), address.cend(),
                       [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace

TfrmKelmPreviewBrowser::TfrmKelmPreviewBrowser(QWebEngineProfile *profile, QStringView homeSiteHost,
                                               QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmKelmPreviewBrowser>()),
      m_history(new TAddressHistory(this)), m_homeSiteHost(homeSiteHost.toString())
{
    ui->setupUi(this);
    // The box's item list is the history itself.
    ui->cmbAdres->setModel(m_history);
    // Sees every key first at the window, then at the control it was meant for.
    qApp->installEventFilter(this);

    // Made after the controls, so the page is gone before its profile is released.
    ui->WebBrowser->SetProfile(
        profile ? profile : TWebBrowser::CreateProfile(ui->WebBrowser->UserDataFolder(), this));
    toolkit::Handle([this] { FormCreate(this); });
}

TfrmKelmPreviewBrowser::~TfrmKelmPreviewBrowser() = default;

void TfrmKelmPreviewBrowser::FormCreate(QObject * /*Sender*/)
{
    try {
        if (TAddressHistory::FileExists(HistoryFileName.toString()))
            m_history->LoadFromFile(HistoryFileName.toString());
        NavigateToAddress(u"https://" + m_homeSiteHost);
    } catch (...) {
        // Start-up goes on quietly: the window still opens, the address box still works.
    }
}

void TfrmKelmPreviewBrowser::NavigateToAddress(const QString &address)
{
    if (IsBlank(address))
        return;
    ui->WebBrowser->Navigate(address);
    if (m_history->IndexOf(address) < 0) {
        m_history->Add(address);
        m_history->SaveToFile(HistoryFileName.toString());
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
    toolkit::Handle([this] { NavigateToAddress(ui->cmbAdres->currentText()); });
}

void TfrmKelmPreviewBrowser::WebBrowserDocumentTitleChanged(const QString &ADocumentTitle)
{
    toolkit::Handle([&] {
        setWindowTitle(AppTitle + u" + " + ADocumentTitle);
        ui->cmbAdres->setEditText(ui->WebBrowser->LocationURL());
    });
}

void TfrmKelmPreviewBrowser::Guarded(const std::function<void()> &command)
{
    toolkit::Handle([&] {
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
    toolkit::Handle([this] {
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
            toolkit::Handle([&] { FormKeyDown(this, key, keyEvent.modifiers()); });
        }
        return false;
    }

    // The box's key press, once: at the control that has the focus, not again on its way up.
    if ((watched == ui->cmbAdres || watched == ui->cmbAdres->lineEdit()) &&
        watched == QApplication::focusWidget()) {
        const bool enter = keyEvent.key() == Qt::Key_Return || keyEvent.key() == Qt::Key_Enter;
        QChar key = enter ? QChar(toolkit::VK_RETURN)
                          : (keyEvent.text().isEmpty() ? QChar() : keyEvent.text().front());
        if (key.isNull())
            return false;
        toolkit::Handle([&] { cmbAdresKeyPress(ui->cmbAdres, key); });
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

void TfrmKelmPreviewBrowser::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        // The frame is centred, not just the client area.
        if (const QScreen *s = screen()) {
            const QSize frame = frameGeometry().size();
            move(s->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
    }
    QWidget::showEvent(event);
}
