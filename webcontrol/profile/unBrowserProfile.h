#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "unPrompts.h"

#include <memory>

QT_BEGIN_NAMESPACE
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
QT_END_NAMESPACE

class TDownloadManager;
class TFolderLock;
class TPermissionStore;
class TWebBrowser;
class TfrmPopup;

// The engine profile and everything that hangs on it: downloads, the person's answers to the
// pages' permission requests, the prompts that ask the person, and the windows pages open. Made
// before the first control that uses it and gone after the last, so every page dies before its
// profile by construction.
class TBrowserProfile final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrowserProfile)

public:
    enum class TStorage
    {
        // On disk, in the user data folder of the first control attached; in memory only
        // while another copy of the program has that folder.
        Persistent,
        // In memory only, made at once.
        OffTheRecord
    };

    explicit TBrowserProfile(TStorage storage = TStorage::Persistent, QObject *parent = nullptr);
    ~TBrowserProfile() override;

    // Gives the control its page on this profile, if it has none yet, and hangs on it the
    // answers to what its page asks for.
    void Attach(TWebBrowser &browser);

    // Null until the first control is attached to a persistent profile.
    QWebEngineProfile *Engine() const { return m_engine; }
    TDownloadManager &Downloads();
    // The user data folder that another copy of the program held when this profile was to
    // use it: this copy then keeps nothing on disk. Empty otherwise.
    QString BusyFolder() const { return m_busyFolder; }

    // From then on, what the engine's start and its first https page wait for is begun on
    // threads of the pool as a persistent profile starts the engine (unEngineAhead). Only for
    // a program whose start settled the environment (TStart): those threads read it while the
    // engine's start writes it.
    void AllowWorkAhead() { m_workAhead = true; }

    // Who asks the person on behalf of every control of this profile, its downloads
    // included: the browser's own dialogs unless other prompts are set. Not owned.
    void SetPrompts(TPrompts *prompts) { m_prompts = prompts; }
    TPrompts &Prompts() const;

    // The switches the engine must start with, whoever makes the application object: a
    // shared worker's requests reach no interceptor, so one started by a page opened from a
    // file could read any other file; sites do without them as on browsers that never had
    // them. And no zygote that nothing uses. The engine reads its switches once, as the first
    // profile is made, from QTWEBENGINE_CHROMIUM_FLAGS when that is set and otherwise from the
    // application's arguments after "--webEngineArgs".
    static QStringList EngineSwitches();

    // "%NAME%" becomes the variable's value; off Windows, LOCALAPPDATA stands for the
    // desktop's per-user data folder when it is not set. Unknown variables stay as written.
    static QString ExpandUserDataFolder(const QString &folder);

private:
    // Looks the prompts up at each question, for those who keep it.
    TPromptsSource PromptsSource() const;
    void UseEngine(QWebEngineProfile *engine);
    void MakePersistentEngine(const QString &userDataFolder);
    void OpenWindow(TWebBrowser &opener, QWebEngineNewWindowRequest &request);

    // Children, made with the engine: they go after every control, which holds a page.
    QWebEngineProfile *m_engine = nullptr;
    TDownloadManager *m_downloads = nullptr;
    std::unique_ptr<TPermissionStore> m_permissions;
    TPrompts *m_ownPrompts;
    QPointer<TPrompts> m_prompts;
    // Held on the user data folder for as long as the engine uses it.
    std::unique_ptr<TFolderLock> m_folderLock;
    QString m_busyFolder;
    bool m_workAhead = false;
};
