/*
 * Asks the person before a runnable download is opened, and hands files and folders to the
 * desktop. The question blocks until it is answered and only returns the answer; acting on it is
 * left to the caller. The origin it shows is text the caller has already prepared, for which
 * DownloadSite gives the form.
 */
#include "unDownloadDesktop.h"

#include "unAddresses.h"
#include "unApplication.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

TRunAnswer TSystemDesktop::AskToRun(QWidget *parent, const TRunQuestion &question)
{
    const QString kind =
        question.executable ? tr("%1, marked as a program").arg(question.type) : question.type;
    const QString site = question.site.isEmpty() ? tr("an unknown site") : question.site;
    // One arg call fills all three places in a single pass, so a file name containing "%2" is not
    // filled in again.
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
    // Enter shows the folder and does not run the file.
    box.setDefaultButton(show);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == open)
        return TRunAnswer::Open;
    if (box.clickedButton() == show)
        return TRunAnswer::ShowInFolder;
    return TRunAnswer::Cancel;
}

void TSystemDesktop::Open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString DownloadSite(const QUrl &address)
{
    const QUrl site = SiteOf(address);
    // An address such as "data:text/plain,x" has no host and gives "data:".
    if (site.host().isEmpty())
        return site.scheme().isEmpty() ? QString() : site.scheme() + u':';
    return DisplayAddress(site);
}
