#include "unPageRequests.h"

#include "unAddresses.h"
#include "unPermissionStore.h"
#include "unWebBrowser.h"

#include <QAuthenticator>
#include <QPointer>
#include <QShortcut>
#include <QWebEngineCertificateError>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineView>

TPageRequests::TPageRequests(QWebEngineView &view, TPermissionStore &permissions,
                             TPromptsSource prompts)
    : QObject(&view), m_view(view), m_permissions(permissions), m_prompts(std::move(prompts)),
      m_leaveFullScreen(new QShortcut(QKeySequence(Qt::Key_Escape), &view))
{
    QWebEnginePage *page = view.page();
    connect(page, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &requestUrl, QAuthenticator *authenticator) {
                AuthenticationRequired({SiteOf(requestUrl).toString(), authenticator->realm()},
                                       authenticator);
            });
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *authenticator, const QString &proxyHost) {
                AuthenticationRequired({proxyHost, authenticator->realm(), true}, authenticator);
            });
    // Asked from the event loop rather than inside the engine's call, which the engine would
    // wait on for as long as the dialog is open; the answer may come later.
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            &TPageRequests::FeaturePermissionRequested, Qt::QueuedConnection);

    // Esc gives the page back its place, as it does in any browser; only while full screen,
    // so Esc means nothing new otherwise.
    m_leaveFullScreen->setContext(Qt::WidgetWithChildrenShortcut);
    m_leaveFullScreen->setEnabled(false);
    connect(m_leaveFullScreen, &QShortcut::activated, this,
            [page] { page->triggerAction(QWebEnginePage::ExitFullScreen); });
    connect(page, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                // The element fills the browser area; the window stays as it is.
                request.accept();
                m_leaveFullScreen->setEnabled(request.toggleOn());
            });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { m_leaveFullScreen->setEnabled(false); });

    // The engine shows its own error page; a certificate is never accepted for the person.
    connect(page, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) {
                QWebEngineCertificateError(error).rejectCertificate();
            });
}

void TPageRequests::AuthenticationRequired(const TSignInRequest &request,
                                           QAuthenticator *authenticator)
{
    // The dialog runs an event loop in which the page may go, and the authenticator, which
    // lives only as long as this signal, with it: then nothing is left to answer.
    const QPointer<QWebEnginePage> page = m_view.page();
    const TWebBrowser::TEngineCall call(&m_view);
    TCredentials credentials;
    const bool given = m_prompts().AskSignIn(m_view.window(), request, credentials);
    if (!page)
        return;
    if (given) {
        authenticator->setUser(credentials.user);
        authenticator->setPassword(credentials.password);
    } else {
        // A null authenticator cancels: the page shows the server's answer instead of the
        // engine asking again.
        *authenticator = QAuthenticator();
    }
}

void TPageRequests::FeaturePermissionRequested(const QUrl &origin, QWebEnginePage::Feature feature)
{
    // The dialog runs an event loop in which the page, its view and this may go; the store
    // is the profile's and stays.
    const QPointer<QWebEnginePage> page = m_view.page();
    TPermissionStore &store = m_permissions;
    bool allowed = false;
    if (TPermissionStore::IsAsked(feature)) {
        if (const std::optional<bool> answer = store.Answer(origin, feature)) {
            allowed = *answer;
        } else {
            allowed = m_prompts().AskPermission(m_view.window(), origin, feature);
            // Gone with its window, the page gets no answer, and the person gave none.
            if (!page || !m_view.isVisible())
                return;
            store.Remember(origin, feature, allowed);
        }
    }
    if (page)
        page->setFeaturePermission(origin, feature,
                                   allowed ? QWebEnginePage::PermissionGrantedByUser
                                           : QWebEnginePage::PermissionDeniedByUser);
}
