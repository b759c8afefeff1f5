#pragma once

#include "unPrompts.h"

// Asks with the browser's own dialogs, modal to the window that asks, and opens files with
// the desktop's programs.
class TDialogPrompts final : public TPrompts
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDialogPrompts)

public:
    explicit TDialogPrompts(QObject *parent = nullptr) : TPrompts(parent) {}

    bool AskSignIn(QWidget *parent, const TSignInRequest &request,
                   TCredentials &credentials) override;
    bool AskPermission(QWidget *parent, const QUrl &origin,
                       QWebEnginePage::Feature feature) override;
    TPageAnswer AskPage(QWidget *parent, const TPageQuestion &question) override;
    bool AskPrint(QWidget *parent, QPrinter &printer) override;
    // "Open", "Show in folder" (the default) and "Cancel" (Esc).
    TRunAnswer AskToRun(QWidget *parent, const TRunQuestion &question) override;
    void Open(const QUrl &url) override;
};
