#pragma once

#include "unForms.h"
#include "unHistoryStore.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmKelmPreviewBrowser;
}
QT_END_NAMESPACE

class TAddressHistory;
class THistoryStart;
class TBrowserProfile;
class TfrmKelmPreviewBrowser;

// The program's main window, set once at start-up.
extern QPointer<TfrmKelmPreviewBrowser> frmKelmPreviewBrowser;

// Fixed host of the maker's web site: the start page over https, the home page over http.
inline constexpr QStringView HomeSiteHost{u"" TAMBERLY_HOME_HOST};

// The browser window: toolbar, address strip and the embedded browser.
class TfrmKelmPreviewBrowser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmKelmPreviewBrowser)

public:
    // The profile outlives the window. Tests pass the host that stands in for the maker's site.
    explicit TfrmKelmPreviewBrowser(TBrowserProfile &profile,
                                    QStringView homeSiteHost = HomeSiteHost,
                                    QWidget *parent = nullptr);
    // Takes the history's start, reading HistoryFileName ahead already, as the program's start
    // has it do before the toolkit and the engine start.
    TfrmKelmPreviewBrowser(TBrowserProfile &profile, std::unique_ptr<THistoryStart> historyStart,
                           QStringView homeSiteHost = HomeSiteHost, QWidget *parent = nullptr);
    ~TfrmKelmPreviewBrowser() override;

    static constexpr QStringView HistoryFileName = u"adressen.txt";

    // How the history is saved when the address is new to it: in the background where nobody
    // is told of a failure (the start), or before this returns, failures thrown.
    enum class TSave
    {
        Background,
        Now
    };
    void NavigateToAddress(const QString &address, TSave save = TSave::Now);

    // The toolbar commands' guarded block: a failure of the general kind is shown as
    // "Er is een fout opgetreden: " and its message; any other goes to the default report.
    static void Guarded(const std::function<void()> &command);

    bool OpenSite() const { return blnOpenSite; }
    TAddressHistory &History() const { return *m_history; }
    const Ui::TfrmKelmPreviewBrowser &Controls() const { return *ui; }

public slots:
    void btnOpenenClick();
    void WebBrowserDocumentTitleChanged(const QString &ADocumentTitle);
    void tlbTerugClick();
    void tlbVerderClick();
    void tlbStopClick();
    void tlbVernieuwenClick();
    void tlbHomeClick();
    void tlbInfoClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void FormCreate(QObject *Sender);
    void FormKeyDown(QObject *Sender, quint16 &Key, Qt::KeyboardModifiers Shift);
    void cmbAdresKeyPress(QObject *Sender, QChar &Key);
    void ShowPageAddress();
    void ShowPageAddressUnlessTyping();

    std::unique_ptr<Ui::TfrmKelmPreviewBrowser> ui;
    TAddressHistory *m_history = nullptr;
    THistoryStore m_historyStore;
    // Until the window goes, so that a save at start is written whole.
    std::unique_ptr<THistoryStart> m_historyStart;
    QString m_homeSiteHost;
    bool blnOpenSite = false;
    // The box's text was typed or picked by the person since it last showed the page's.
    bool m_editing = false;
    bool m_titleShown = false;
    // The box's text and cursor while its list is shown anew.
    QString m_keptText;
    int m_keptCursor = 0;
};
