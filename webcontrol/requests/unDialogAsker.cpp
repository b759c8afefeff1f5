/*
 * Asks for sign-in and permissions in modal dialogs, returning once the person has answered. The
 * name and password are copied out only on acceptance, so a cancelled sign-in leaves the caller's
 * credentials unchanged.
 */
#include "unDialogAsker.h"

#include "unDialogs.h"
#include "unPermissions.h"
#include "unSignIn.h"

bool TDialogAsker::AskSignIn(QWidget *parent, const TSignInRequest &request,
                             TCredentials &credentials)
{
    toolkit::TModalDialog<TfrmSignIn> dialog(request, parent);
    if (!dialog.Exec())
        return false;
    credentials.user = dialog->UserName();
    credentials.password = dialog->Password();
    return true;
}

bool TDialogAsker::AskPermission(QWidget *parent, const QUrl &origin,
                                 QWebEnginePage::Feature feature)
{
    toolkit::TModalDialog<TfrmPermission> dialog(origin, feature, parent);
    return dialog.Exec();
}
