#pragma once

#include <QObject>
#include <QWebEnginePage>

#include <functional>

QT_BEGIN_NAMESPACE
class QAuthenticator;
class QShortcut;
class QWebEngineView;
QT_END_NAMESPACE

class TBrowserAsker;
class TPermissionStore;
struct TSignInRequest;

// Answers what the page of one view asks for: sign-in for a site or a proxy, permissions,
// full screen; and refuses certificates that cannot be trusted.
class TPageRequests final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageRequests)

public:
    // The asker is looked up at each question, so it may be changed at any time; the store
    // is the profile's, which outlives the view.
    TPageRequests(QWebEngineView &view, TPermissionStore &permissions,
                  std::function<TBrowserAsker &()> asker);

private:
    void AuthenticationRequired(const TSignInRequest &request, QAuthenticator *authenticator);
    void FeaturePermissionRequested(const QUrl &origin, QWebEnginePage::Feature feature);

    QWebEngineView &m_view;
    TPermissionStore &m_permissions;
    std::function<TBrowserAsker &()> m_asker;
    QShortcut *m_leaveFullScreen;
};
