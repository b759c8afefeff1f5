#include "unBrowserProfile.h"

#include "unAddresses.h"
#include "unBrowserTools.h"
#include "unDialogPrompts.h"
#include "unDownloadManager.h"
#include "unEngineAhead.h"
#include "unFolderLock.h"
#include "unLocalFiles.h"
#include "unPageRequests.h"
#include "unPermissionStore.h"
#include "unPopupWindow.h"
#include "unWebBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

TBrowserProfile::TBrowserProfile(TStorage storage, QObject *parent)
    : QObject(parent), m_permissions(std::make_unique<TPermissionStore>()),
      m_ownPrompts(new TDialogPrompts(this))
{
    if (storage == TStorage::OffTheRecord)
        UseEngine(new QWebEngineProfile(this));
}

QStringList TBrowserProfile::EngineSwitches()
{
    // Without the file pickers a page saves through a download (into Downloads, where the
    // person finds it) instead of a request nothing here answers, which saved nothing.
    //
    // Beside the zygote that pages fork from, the engine starts one for processes that set up
    // sandboxes of their own: a process and its start-up at every run, which nothing here
    // uses. The network service and drawing run in this process and audio starts without a
    // zygote; whatever would still ask for that one starts directly.
    return {QStringLiteral("--disable-shared-workers"),
            QStringLiteral("--disable-blink-features=FileSystemAccess"),
            QStringLiteral("--no-unsandboxed-zygote")};
}

TBrowserProfile::~TBrowserProfile()
{
    // The engine writes what it still holds as it goes; the folder is given up only then.
    delete m_downloads;
    delete m_engine;
}

void TBrowserProfile::UseEngine(QWebEngineProfile *engine)
{
    m_engine = engine;
    m_downloads = new TDownloadManager(engine, PromptsSource(), this);
}

void TBrowserProfile::MakePersistentEngine(const QString &userDataFolder)
{
    if (m_workAhead) {
        FindDefaultFontFamiliesAhead();
        LoadCertificateModulesAhead();
    }
    const QString folder = ExpandUserDataFolder(userDataFolder);
    // Cookies and logins live here: keep them the owner's alone.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The engine takes no lock on its folder: a second copy would write the same cookie
    // database and find the site data locked by the first. Held for the program's life.
    auto lock = std::make_unique<TFolderLock>(folder + u"/tamberly-preview-browser.lock");
    if (lock->Busy()) {
        m_busyFolder = folder;
        UseEngine(new QWebEngineProfile(this));
        return;
    }
    m_folderLock = std::move(lock);
    auto *engine = new QWebEngineProfile(QFileInfo(folder).fileName(), this);
    engine->setPersistentStoragePath(folder);
    engine->setCachePath(folder + u"/Cache");
    // A new profile's cookie database is made when the first request asks for cookies, and
    // the request waits for it: asked for all its cookies now, the engine makes it as soon as
    // the page has a network, while the window is shown. An existing database stays the
    // engine's to read as it does, the first site's cookies before all the others.
    if (!QFileInfo::exists(folder + u"/Cookies"))
        engine->cookieStore()->loadAllCookies();
    UseEngine(engine);
}

QString TBrowserProfile::ExpandUserDataFolder(const QString &folder)
{
    // %NAME% as the folder's own form writes it; scanned by hand, as a regular expression
    // would bring its library's code into memory at every start for this one string.
    QString expanded;
    qsizetype last = 0;
    for (qsizetype start = folder.indexOf(u'%'); start >= 0;) {
        const qsizetype end = folder.indexOf(u'%', start + 1);
        if (end < 0)
            break;
        if (end == start + 1) { // "%%" names nothing: the second may open a name
            start = end;
            continue;
        }
        const QString name = folder.sliced(start + 1, end - start - 1);
        QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
#ifndef Q_OS_WIN
        if (value.isEmpty() && name.compare(u"LOCALAPPDATA", Qt::CaseInsensitive) == 0)
            value = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
        expanded += folder.sliced(last, start - last);
        expanded += value.isEmpty() ? folder.sliced(start, end + 1 - start) : value;
        last = end + 1;
        start = folder.indexOf(u'%', last);
    }
    expanded += folder.sliced(last);
#ifndef Q_OS_WIN
    expanded.replace(u'\\', u'/');
#endif
    return QDir::cleanPath(expanded);
}

TDownloadManager &TBrowserProfile::Downloads()
{
    return *m_downloads;
}

TPrompts &TBrowserProfile::Prompts() const
{
    return m_prompts ? *m_prompts : *m_ownPrompts;
}

TPromptsSource TBrowserProfile::PromptsSource() const
{
    return [this]() -> TPrompts & { return Prompts(); };
}

void TBrowserProfile::Attach(TWebBrowser &browser)
{
    if (browser.HasPage())
        return;
    if (!m_engine)
        MakePersistentEngine(browser.UserDataFolder());
    QWebEnginePage &page = browser.MakePage(*m_engine, PromptsSource());
    QWebEngineSettings *settings = page.settings();
    // Off, the engine lets a script open windows only from a click or a key press.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // Off, screen sharing is refused before the person could be asked.
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    // PDF files are shown by the engine's own viewer rather than downloaded.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // A page opened from a file. Qt 6.4 loads nothing of a file beside it (no picture, no
    // style sheet) with LocalContentCanAccessFileUrls off, so it stays on, and the
    // interceptor keeps what the page loads to its own folder, where the page may read it.
    // Remote addresses stay under the usual cross-origin rules.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page.setUrlRequestInterceptor(new TLocalFileReads(&page));
    auto *tools = new TBrowserTools(browser, PromptsSource());
    tools->SetAddressForm(DisplayAddress);
    browser.SetTools(tools);
    m_downloads->AddBrowser(&browser);
    // A child of the control: it goes with it.
    new TPageRequests(browser, *m_permissions, PromptsSource());
    connect(
        &page, &QWebEnginePage::newWindowRequested, &browser,
        [this, &browser](QWebEngineNewWindowRequest &request) { OpenWindow(browser, request); });
}

void TBrowserProfile::OpenWindow(TWebBrowser &opener, QWebEngineNewWindowRequest &request)
{
    // A page opened from a file may open pages on the network only, whose documents it cannot
    // read; the window it would get for any other (blank, made by script, a file) it could.
    const bool fromFile = opener.page()->url().isLocalFile() || opener.RefusesFilePages();
    if (fromFile && !TWebBrowser::IsNetworkAddress(request.requestedUrl()))
        return;
    auto *popup = new TfrmPopup(opener, [this](TWebBrowser &browser) { Attach(browser); });
    if (fromFile) {
        popup->Browser()->RefuseFilePages();
        // Made blank by the page, or by a window of its own, it would share the file's origin
        // and could read the next file the page goes to.
        connect(opener.page(), &QWebEnginePage::loadStarted, popup, &TfrmPopup::CloseWithoutAsking);
    }
    if (!request.requestedGeometry().isEmpty())
        popup->PlacePage(request.requestedGeometry());
    popup->setAttribute(Qt::WA_ShowWithoutActivating,
                        request.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab);
    // Qt WebEngine 6.4.2 crashes at the first paint of a window its opener writes into
    // (document.write, innerHTML into about:blank) unless the page taking the window has been
    // started in the engine first. A script is the public call that starts it and loads nothing.
    popup->Browser()->page()->runJavaScript(QStringLiteral("0"));
    request.openIn(popup->Browser()->page());
    popup->show();
}
