#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QWidget;

// Who asks to sign in: a site (its origin) or a proxy (its host), and under which realm.
struct TSignInRequest
{
    QString site;
    QString realm;
    bool proxy = false;
};

struct TCredentials
{
    QString user;
    QString password;
};

// The questions the browser puts to the person about what a page asks for. The program
// answers them with dialogs; tests answer them themselves.
class TBrowserAsker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrowserAsker)

public:
    explicit TBrowserAsker(QObject *parent = nullptr) : QObject(parent) {}

    // False when the person cancels; the credentials are filled in only on true.
    virtual bool AskSignIn(QWidget *parent, const TSignInRequest &request,
                           TCredentials &credentials) = 0;
    // True to allow the origin the feature.
    virtual bool AskPermission(QWidget *parent, const QUrl &origin,
                               QWebEnginePage::Feature feature) = 0;
};
