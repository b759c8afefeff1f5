/*
 * Puts each question to the person in a modal dialog built on the stack, waits for it to close and
 * turns the result into the caller's answer. No state is kept between questions. Sign-in,
 * permission and print report a plain yes or no; page questions and downloads that can run code
 * return richer answers, and both fall back to a refusal when nothing was chosen.
 */
#include "unDialogPrompts.h"

#include "unApplication.h"
#include "unDialogs.h"
#include "unPageDialogs.h"
#include "unPermissions.h"
#include "unSignIn.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

bool TDialogPrompts::AskSignIn(QWidget *parent, const TSignInRequest &request,
                               TCredentials &credentials)
{
    toolkit::TModalDialog<TfrmSignIn> dialog(request, parent);
    if (!dialog.Exec())
        return false;
    // Copied only after acceptance, so cancelling leaves the caller's credentials as they were.
    credentials.user = dialog->UserName();
    credentials.password = dialog->Password();
    return true;
}

bool TDialogPrompts::AskPermission(QWidget *parent, const QUrl &origin,
                                   QWebEnginePage::Feature feature)
{
    toolkit::TModalDialog<TfrmPermission> dialog(origin, feature, parent);
    return dialog.Exec();
}

TPageAnswer TDialogPrompts::AskPage(QWidget *parent, const TPageQuestion &question)
{
    toolkit::TModalDialog<TfrmPageDialog> dialog(question, parent);
    dialog->Run();
    // The dialog can be destroyed with its parent while it runs; the default answer then means not
    // accepted, with no request to stop further dialogs.
    return dialog.Get() ? dialog->Answer() : TPageAnswer();
}

bool TDialogPrompts::AskPrint(QWidget *parent, QPrinter &printer)
{
    toolkit::TModalDialog<QPrintDialog> dialog(&printer, parent);
    return dialog.Exec();
}

TRunAnswer TDialogPrompts::AskToRun(QWidget *parent, const TRunQuestion &question)
{
    const QString kind =
        question.executable ? tr("%1, marked as a program").arg(question.type) : question.type;
    const QString site = question.site.isEmpty() ? tr("an unknown site") : question.site;
    // The three values go in with one arg() call: a file name containing "%2" stays as it is,
    // where chained calls would replace it with the kind.
    QMessageBox box(QMessageBox::Warning, toolkit::ApplicationTitle(),
                    tr("\"%1\" can run as a program on this computer, with your rights.\n\n"
                       "Kind: %2\nFrom: %3\n\nOpen it only if you trust that site.")
                        .arg(question.fileName, kind, site),
                    QMessageBox::NoButton, parent);
    // Every part of it comes from a page or a server: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton *open = box.addButton(tr("&Open"), QMessageBox::AcceptRole);
    QPushButton *show = box.addButton(tr("Show in &folder"), QMessageBox::ActionRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // Enter pressed without reading opens the folder and runs nothing.
    box.setDefaultButton(show);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == open)
        return TRunAnswer::Open;
    if (box.clickedButton() == show)
        return TRunAnswer::ShowInFolder;
    // Reached by Cancel, Esc or closing the box.
    return TRunAnswer::Cancel;
}

void TDialogPrompts::Open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
