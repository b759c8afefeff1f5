#pragma once

#include "unBrowserAsker.h"

// Asks with the browser's own dialogs, modal to the window of the page that asks.
class TDialogAsker final : public TBrowserAsker
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDialogAsker)

public:
    explicit TDialogAsker(QObject *parent = nullptr) : TBrowserAsker(parent) {}

    bool AskSignIn(QWidget *parent, const TSignInRequest &request,
                   TCredentials &credentials) override;
    bool AskPermission(QWidget *parent, const QUrl &origin,
                       QWebEnginePage::Feature feature) override;
};
