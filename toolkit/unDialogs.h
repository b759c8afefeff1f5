#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <utility>

namespace toolkit {

// Modal message boxes with the application title as caption and one OK button.
void ShowMessage(const QString &text); // no icon
void ShowError(const QString &text);   // error icon

// A modal dialog made on the heap and deleted when this goes. Its parent window may go while
// the dialog's event loop runs (a page that closes its window), and takes the dialog with it:
// a dialog on the stack would then be deleted twice, from under its own event loop.
template <typename Dialog> class TModalDialog final
{
public:
    template <typename... Args>
    explicit TModalDialog(Args &&...args) : m_dialog(new Dialog(std::forward<Args>(args)...))
    {}
    ~TModalDialog() { delete m_dialog.data(); }
    Q_DISABLE_COPY_MOVE(TModalDialog)

    // Accepted, and so still there to be read: a dialog that went is rejected.
    [[nodiscard]] bool Exec() { return m_dialog->exec() == QDialog::Accepted && m_dialog; }
    // Null once the dialog went with its parent.
    Dialog *operator->() const { return m_dialog.data(); }
    Dialog *Get() const { return m_dialog.data(); }

private:
    QPointer<Dialog> m_dialog;
};

} // namespace toolkit
