#pragma once

#include <QWebEngineView>

class QWebEngineProfile;

// The embedded browser control: the few operations the browser window relies on, over
// Qt WebEngine. Its page is made with the profile it is given, and the profile has to
// outlive the control.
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
    void Refresh();
    // The page's address; empty before the engine has started and for about:blank.
    QString LocationURL() const;
    void SetFocus();

signals:
    void DocumentTitleChanged(const QString &title);

private:
    QWebEnginePage *m_page = nullptr;
    QString m_userDataFolder;
    QString m_targetVersion;
    bool m_singleSignOn = false;
};
