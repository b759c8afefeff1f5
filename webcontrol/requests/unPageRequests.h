#pragma once

#include <QObject>
#include <QWebEnginePage>

#include "unPrompts.h"

QT_BEGIN_NAMESPACE
class QAuthenticator;
class QShortcut;
class QWebEngineView;
QT_END_NAMESPACE

class TPermissionStore;

// Answers what the page of one view asks for: sign-in for a site or a proxy, permissions,
// full screen; and refuses certificates that cannot be trusted.
class TPageRequests final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageRequests)

public:
    // The prompts ask the person; the store is the profile's, which outlives the view.
    TPageRequests(QWebEngineView &view, TPermissionStore &permissions, TPromptsSource prompts);

private:
    void AuthenticationRequired(const TSignInRequest &request, QAuthenticator *authenticator);
    void FeaturePermissionRequested(const QUrl &origin, QWebEnginePage::Feature feature);

    QWebEngineView &m_view;
    TPermissionStore &m_permissions;
    TPromptsSource m_prompts;
    QShortcut *m_leaveFullScreen;
};
