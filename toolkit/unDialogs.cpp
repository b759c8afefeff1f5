#include "unDialogs.h"

#include "unApplication.h"

#include <QApplication>
#include <QMessageBox>

namespace toolkit {

namespace {

void Show(QMessageBox::Icon icon, const QString &text)
{
    // Parented to the active window so it stays above it, as a dialog of that window.
    TModalDialog<QMessageBox> box(icon, ApplicationTitle(), text, QMessageBox::Ok,
                                  QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    (void)box.Exec(); // one button: nothing to read back
}

} // namespace

void ShowMessage(const QString &text)
{
    Show(QMessageBox::NoIcon, text);
}

void ShowError(const QString &text)
{
    Show(QMessageBox::Critical, text);
}

} // namespace toolkit
