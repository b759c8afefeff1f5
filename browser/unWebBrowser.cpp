#include "unWebBrowser.h"

#include "unBrowserAsker.h"
#include "unBrowserTools.h"
#include "unDownloads.h"
#include "unFailureReport.h"
#include "unPermissions.h"
#include "unPopupWindow.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <optional>
#include <utility>

// The control's page: however a reload is asked for (Refresh, a key, a menu), after the
// page's process died it loads the page that died rather than the notice.
class TBrowserPage final : public QWebEnginePage
{
public:
    TBrowserPage(QWebEngineProfile *profile, TWebBrowser &browser)
        : QWebEnginePage(profile, &browser), m_browser(browser)
    {}

    void triggerAction(WebAction action, bool checked = false) override
    {
        bool done = false;
        toolkit::Handle([&] {
            done = (action == Reload || action == ReloadAndBypassCache) &&
                   m_browser.ReloadStoppedPage();
        });
        if (!done)
            QWebEnginePage::triggerAction(action, checked);
    }

private:
    TWebBrowser &m_browser;
};

TWebBrowser::TWebBrowser(QWidget *parent) : QWebEngineView(parent) {}

TWebBrowser::~TWebBrowser()
{
    // Popups belong to the window, which may release the profile before them: their pages
    // go first, with the control that opened them.
    for (const QPointer<TfrmPopup> &popup : std::as_const(m_popups))
        delete popup.data();
}

QString TWebBrowser::ExpandUserDataFolder(const QString &folder)
{
    static const QRegularExpression variable(QStringLiteral("%([^%]+)%"));
    QString expanded;
    qsizetype last = 0;
    for (auto it = variable.globalMatch(folder); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
#ifndef Q_OS_WIN
        if (value.isEmpty() && name.compare(u"LOCALAPPDATA", Qt::CaseInsensitive) == 0)
            value = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
        expanded += folder.sliced(last, match.capturedStart() - last);
        expanded += value.isEmpty() ? match.captured(0) : value;
        last = match.capturedEnd();
    }
    expanded += folder.sliced(last);
#ifndef Q_OS_WIN
    expanded.replace(u'\\', u'/');
#endif
    return QDir::cleanPath(expanded);
}

QWebEngineProfile *TWebBrowser::CreateProfile(const QString &userDataFolder, QObject *owner)
{
    const QString folder = ExpandUserDataFolder(userDataFolder);
    // Cookies and logins live here: keep them the owner's alone.
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto *profile = new QWebEngineProfile(QFileInfo(folder).fileName(), owner);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + u"/Cache");
    return profile;
}

void TWebBrowser::SetProfile(QWebEngineProfile *profile)
{
    if (m_page)
        return;
    m_page = new TBrowserPage(profile, *this);
    setPage(m_page);
    connect(m_page, &QWebEnginePage::titleChanged, this, &TWebBrowser::DocumentTitleChanged);
    ConnectBuiltIns();
    m_tools = new TBrowserTools(*this);
}

void TWebBrowser::Navigate(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (!m_page || trimmed.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(trimmed);
    if (url.isValid()) {
        m_stoppedUrl.clear();
        m_page->load(url);
    }
}

void TWebBrowser::GoBack()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Back);
}

void TWebBrowser::GoForward()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Forward);
}

void TWebBrowser::Stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void TWebBrowser::Refresh()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

QString TWebBrowser::LocationURL() const
{
    if (!m_page)
        return {};
    const QString location = (m_stoppedUrl.isEmpty() ? m_page->url() : m_stoppedUrl).toString();
    return location.compare(u"about:blank", Qt::CaseInsensitive) == 0 ? QString() : location;
}

void TWebBrowser::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

bool TWebBrowser::focusNextPrevChild(bool next)
{
    const QWidget *focus = QApplication::focusWidget();
    QWidget *render = focusProxy();
    if (focus && (focus == this || isAncestorOf(focus))) {
        // When a page of another site takes over, the engine hides the widget that showed
        // the old one, which passes its focus on here: it goes with the page to the new one.
        if (!focus->isVisible()) {
            if (render && render != focus)
                render->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // The engine also hands the focus on by itself after such a change; only Tab and
        // Shift+Tab past the page's last field take it out of the page.
        if (focus == render && !(m_tools && m_tools->TakeTabOutOfPage()))
            return true;
    }
    return QWebEngineView::focusNextPrevChild(next);
}

void TWebBrowser::SetAsker(TBrowserAsker *asker)
{
    m_asker = asker;
}

TBrowserAsker &TWebBrowser::Asker()
{
    if (m_asker)
        return *m_asker;
    if (!m_ownAsker)
        m_ownAsker = new TBrowserAsker(this);
    return *m_ownAsker;
}

void TWebBrowser::ConnectBuiltIns()
{
    QWebEngineSettings *settings = m_page->settings();
    // Off, the engine lets a script open windows only from a click or a key press.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // Off, screen sharing is refused before the person could be asked.
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    // PDF files are shown by the engine's own viewer rather than downloaded.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    TDownloadManager::ForProfile(m_page->profile()).AddBrowser(this);

    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                toolkit::Handle([&] { PageNewWindowRequested(request); });
            });
    connect(m_page, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &requestUrl, QAuthenticator *authenticator) {
                toolkit::Handle([&] {
                    PageAuthenticationRequired(
                        {SiteOf(requestUrl).toString(), authenticator->realm(), false},
                        authenticator);
                });
            });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *authenticator, const QString &proxyHost) {
                toolkit::Handle([&] {
                    PageAuthenticationRequired({proxyHost, authenticator->realm(), true},
                                               authenticator);
                });
            });
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                toolkit::Handle([&] { PageFeaturePermissionRequested(origin, feature); });
            });

    // Esc gives the page back its place, as it does in any browser; only while full screen,
    // so Esc means nothing new otherwise.
    m_leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_leaveFullScreen->setContext(Qt::WidgetWithChildrenShortcut);
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QShortcut::activated, this, [this] {
        toolkit::Handle([this] { m_page->triggerAction(QWebEnginePage::ExitFullScreen); });
    });
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                toolkit::Handle([&] {
                    // The element fills the browser area; the window stays as it is.
                    request.accept();
                    m_leaveFullScreen->setEnabled(request.toggleOn());
                });
            });

    // Once the notice is up, whatever takes its place (back, forward, a reload) ends it.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (m_noticeShown && url.scheme() != u"data") {
            m_noticeShown = false;
            m_stoppedUrl.clear();
        }
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                toolkit::Handle([&] { PageRenderProcessTerminated(status); });
            });

    // The engine shows its own error page; a certificate is never accepted for the person.
    connect(m_page, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) {
                toolkit::Handle([&] { QWebEngineCertificateError(error).rejectCertificate(); });
            });
}

void TWebBrowser::PageNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    m_popups.removeAll(nullptr);
    auto *popup = new TfrmPopup(*this, m_page->profile());
    m_popups.append(popup);
    popup->Browser()->SetAsker(m_asker);
    if (!request.requestedGeometry().isEmpty())
        popup->PlacePage(request.requestedGeometry());
    popup->setAttribute(Qt::WA_ShowWithoutActivating,
                        request.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab);
    request.openIn(popup->Browser()->page());
    popup->show();
}

void TWebBrowser::PageAuthenticationRequired(const TSignInRequest &request,
                                             QAuthenticator *authenticator)
{
    TCredentials credentials;
    if (Asker().AskSignIn(window(), request, credentials)) {
        authenticator->setUser(credentials.user);
        authenticator->setPassword(credentials.password);
    } else {
        // A null authenticator cancels: the page shows the server's answer instead of the
        // engine asking again.
        *authenticator = QAuthenticator();
    }
}

void TWebBrowser::PageFeaturePermissionRequested(const QUrl &origin,
                                                 QWebEnginePage::Feature feature)
{
    // The dialog runs an event loop in which the page may go.
    const QPointer<QWebEnginePage> page = m_page;
    bool allowed = false;
    if (TPermissionStore::IsAsked(feature)) {
        TPermissionStore &store = TPermissionStore::ForProfile(m_page->profile());
        if (const std::optional<bool> answer = store.Answer(origin, feature)) {
            allowed = *answer;
        } else {
            allowed = Asker().AskPermission(window(), origin, feature);
            store.Remember(origin, feature, allowed);
        }
    }
    if (page)
        page->setFeaturePermission(origin, feature,
                                   allowed ? QWebEnginePage::PermissionGrantedByUser
                                           : QWebEnginePage::PermissionDeniedByUser);
}

void TWebBrowser::PageRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    m_leaveFullScreen->setEnabled(false);
    if (m_stoppedUrl.isEmpty()) {
        const QUrl url = m_page->url();
        m_stoppedUrl = url.isEmpty() || url.scheme() == u"data" ? m_page->requestedUrl() : url;
    }
    // Not from inside the engine's own notice of the death.
    QTimer::singleShot(0, this, [this] { toolkit::Handle([this] { ShowStoppedPage(); }); });
}

bool TWebBrowser::ReloadStoppedPage()
{
    if (m_stoppedUrl.isEmpty())
        return false;
    m_page->load(std::exchange(m_stoppedUrl, QUrl()));
    return true;
}

void TWebBrowser::ShowStoppedPage()
{
    if (m_stoppedUrl.isEmpty())
        return; // another address was opened meanwhile
    const QString title = tr("This page stopped working");
    const QString address = m_stoppedUrl.toDisplayString().toHtmlEscaped();
    const QString explanation = tr("Something went wrong while showing %1. Refresh to load it "
                                   "again.")
                                    .arg(u"<b>" + address + u"</b>");
    m_noticeShown = true;
    m_page->setHtml(u"<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                    u"</title></head><body style=\"font-family: sans-serif; margin: 2em\"><h2>" +
                    title + u"</h2><p>" + explanation + u"</p></body></html>");
}
