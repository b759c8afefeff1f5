#include "unDialogAsker.h"

#include "unPermissions.h"
#include "unSignIn.h"

bool TDialogAsker::AskSignIn(QWidget *parent, const TSignInRequest &request,
                             TCredentials &credentials)
{
    TfrmSignIn dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    credentials.user = dialog.UserName();
    credentials.password = dialog.Password();
    return true;
}

bool TDialogAsker::AskPermission(QWidget *parent, const QUrl &origin,
                                 QWebEnginePage::Feature feature)
{
    TfrmPermission dialog(origin, feature, parent);
    return dialog.exec() == QDialog::Accepted;
}
