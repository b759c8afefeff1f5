#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "unPrompts.h"

class QWebEngineProfile;
class TBrowserTools;
class TPageDialogs;
class TCrashNotice;

// The embedded browser control: the few operations the browser window relies on, over
// Qt WebEngine. Its page is made on the profile that attaches it, which has to outlive it,
// and what a page may ask for is answered by what that profile hangs on the control.
class TWebBrowser : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TWebBrowser)
    Q_PROPERTY(QString UserDataFolder READ UserDataFolder WRITE SetUserDataFolder)
    Q_PROPERTY(QString TargetCompatibleBrowserVersion READ TargetCompatibleBrowserVersion WRITE
                   SetTargetCompatibleBrowserVersion)
    Q_PROPERTY(
        bool AllowSingleSignOnUsingOSPrimaryAccount READ AllowSingleSignOnUsingOSPrimaryAccount
            WRITE SetAllowSingleSignOnUsingOSPrimaryAccount)

public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    // The engine's profile folder, for a profile made for this control; environment
    // variables in it are expanded when the profile is made.
    QString UserDataFolder() const { return m_userDataFolder; }
    void SetUserDataFolder(const QString &folder) { m_userDataFolder = folder; }
    // Kept for the layout's sake: Qt WebEngine always runs the engine it was built with and
    // never signs in with the desktop's account, so neither setting changes anything here.
    QString TargetCompatibleBrowserVersion() const { return m_targetVersion; }
    void SetTargetCompatibleBrowserVersion(const QString &version) { m_targetVersion = version; }
    bool AllowSingleSignOnUsingOSPrimaryAccount() const { return m_singleSignOn; }
    void SetAllowSingleSignOnUsingOSPrimaryAccount(bool allow) { m_singleSignOn = allow; }

    // The control's page on the profile, with its crash notice and its dialogs, which ask
    // through the prompts; made once, by TBrowserProfile::Attach, which hangs on it
    // everything else.
    QWebEnginePage &MakePage(QWebEngineProfile &profile, TPromptsSource prompts);
    bool HasPage() const { return m_page != nullptr; }
    // The page shows pages on the network only, not even a file typed or clicked, nor a blank
    // or script-made page that would share a file's origin: for windows that a page opened
    // from a file opened (or such a window), as that page could read what they show.
    void RefuseFilePages();
    bool RefusesFilePages() const;
    static bool IsNetworkAddress(const QUrl &url);

    // Blank addresses are ignored; an address the engine cannot parse is dropped unreported.
    // A script address (javascript:...) is refused with a toolkit::EFailure: it would run in
    // the page shown.
    void Navigate(const QString &address);
    void GoBack() { Trigger(QWebEnginePage::Back); }
    void GoForward() { Trigger(QWebEnginePage::Forward); }
    void Stop() { Trigger(QWebEnginePage::Stop); }
    // After the page's process died, loads the page that died again (so does any reload).
    void Refresh() { Trigger(QWebEnginePage::Reload); }
    // The page's address as the person is shown it (DisplayAddress: no user name or
    // password, a host of other than ASCII letters in its "xn--" form); empty before the
    // engine has started and for about:blank. While the control shows that a page stopped
    // working, that page's address.
    QString LocationURL() const;
    void SetFocus();

    // Keys, find, zoom, print, link status, context menu and developer tools; hung on the
    // control with its page.
    TBrowserTools *Tools() const { return m_tools; }
    void SetTools(TBrowserTools *tools) { m_tools = tools; }
    // The page's alert(), confirm() and prompt(); made with the page.
    TPageDialogs *PageDialogs() const { return m_dialogs; }

    // Held while the engine waits inside a call of ours that runs an event loop (a page
    // dialog, a sign-in). The engine's frames below such a call use the page when it returns:
    // a window must not delete its control before then.
    class TEngineCall final
    {
    public:
        explicit TEngineCall(QObject *browser);
        ~TEngineCall();
        Q_DISABLE_COPY_MOVE(TEngineCall)

    private:
        QPointer<TWebBrowser> m_browser;
    };
    bool InEngineCall() const { return m_engineCalls > 0; }

signals:
    void DocumentTitleChanged(const QString &title);
    // The last engine call of ours returned.
    void EngineCallsReturned();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void Trigger(QWebEnginePage::WebAction action);
    void LoadFinished();

    QWebEnginePage *m_page = nullptr;
    TBrowserTools *m_tools = nullptr;
    TCrashNotice *m_crashNotice = nullptr;
    TPageDialogs *m_dialogs = nullptr;
    int m_engineCalls = 0;
    QString m_userDataFolder;
    QString m_targetVersion;
    bool m_singleSignOn = false;
    // SetFocus gave the page the keyboard: it keeps it once the next page has loaded, which
    // the engine may show from another process in a widget of its own.
    bool m_focusAfterLoad = false;
};
