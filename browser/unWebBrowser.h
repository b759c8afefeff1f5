#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

class QAuthenticator;
class QShortcut;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class TBrowserAsker;
class TBrowserTools;
struct TSignInRequest;
class TfrmPopup;

// The embedded browser control: the few operations the browser window relies on, over
// Qt WebEngine. Its page is made with the profile it is given, and the profile has to
// outlive the control. Whatever else a page asks for (new windows, downloads, sign-in,
// permissions, full screen) the control answers by itself, as a browser would.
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

    // The engine's profile folder; environment variables in it are expanded when the
    // profile is made.
    QString UserDataFolder() const { return m_userDataFolder; }
    void SetUserDataFolder(const QString &folder) { m_userDataFolder = folder; }
    // Kept for the layout's sake: Qt WebEngine always runs the engine it was built with and
    // never signs in with the desktop's account, so neither setting changes anything here.
    QString TargetCompatibleBrowserVersion() const { return m_targetVersion; }
    void SetTargetCompatibleBrowserVersion(const QString &version) { m_targetVersion = version; }
    bool AllowSingleSignOnUsingOSPrimaryAccount() const { return m_singleSignOn; }
    void SetAllowSingleSignOnUsingOSPrimaryAccount(bool allow) { m_singleSignOn = allow; }

    // A persistent profile stored in the given folder (variables expanded), which is made
    // readable by its owner only.
    static QWebEngineProfile *CreateProfile(const QString &userDataFolder, QObject *owner);
    // "%NAME%" becomes the variable's value; off Windows, LOCALAPPDATA stands for the
    // desktop's per-user data folder when it is not set. Unknown variables stay as written.
    static QString ExpandUserDataFolder(const QString &folder);

    // Starts the engine on the profile: the page is made here, once.
    void SetProfile(QWebEngineProfile *profile);

    // Blank addresses are ignored; an address the engine cannot parse is dropped unreported.
    void Navigate(const QString &address);
    void GoBack();
    void GoForward();
    void Stop();
    // After the page's process died, loads the page that died again (so does any reload).
    void Refresh();
    // The page's address; empty before the engine has started and for about:blank. While the
    // control shows that a page stopped working, that page's address.
    QString LocationURL() const;
    void SetFocus();

    // Who answers sign-in and permission requests: the control's own dialogs unless another
    // asker is set. Not owned; windows this control opens use the same one.
    void SetAsker(TBrowserAsker *asker);
    TBrowserAsker &Asker();

    // Keys, find, zoom, print, link status, context menu and developer tools; made with the
    // page.
    TBrowserTools *Tools() const { return m_tools; }

signals:
    void DocumentTitleChanged(const QString &title);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void ConnectBuiltIns();
    void PageNewWindowRequested(QWebEngineNewWindowRequest &request);
    void PageAuthenticationRequired(const TSignInRequest &request, QAuthenticator *authenticator);
    void PageFeaturePermissionRequested(const QUrl &origin, QWebEnginePage::Feature feature);
    void PageRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void ShowStoppedPage();
    // Loads the page that died, if the notice is shown in its place.
    bool ReloadStoppedPage();
    friend class TBrowserPage;

    QWebEnginePage *m_page = nullptr;
    TBrowserTools *m_tools = nullptr;
    QPointer<TBrowserAsker> m_asker;
    TBrowserAsker *m_ownAsker = nullptr;
    QList<QPointer<TfrmPopup>> m_popups;
    QShortcut *m_leaveFullScreen = nullptr;
    // The page whose process died, while the control shows that it stopped working.
    QUrl m_stoppedUrl;
    bool m_noticeShown = false;
    QString m_userDataFolder;
    QString m_targetVersion;
    bool m_singleSignOn = false;
};
