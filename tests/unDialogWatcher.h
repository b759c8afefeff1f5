#pragma once

// Answers the modal dialogs that the code under test opens, and remembers what they showed.

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <utility>

namespace enginetest {

// While it lives, answers every dialog of type Dialog that is shown, with the callback, which
// also returns what the test wants to know of the dialog. The answer runs from the event loop
// that the dialog's own exec() runs, so nothing blocks; a test waits on Shown().
template <typename Dialog, typename TShown> class TDialogWatcher final : public QObject
{
public:
    using TAnswer = std::function<TShown(Dialog &)>;

    explicit TDialogWatcher(TAnswer answer) : m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~TDialogWatcher() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(TDialogWatcher)

    const QList<TShown> &Shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        auto *dialog = qobject_cast<Dialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        // Queued: the dialog is not ready for an answer before its event loop runs.
        QMetaObject::invokeMethod(
            this,
            [this, dialog = QPointer<Dialog>(dialog)] {
                if (dialog && dialog->isVisible())
                    m_shown.append(m_answer(*dialog));
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    TAnswer m_answer;
    QList<TShown> m_shown;
};

// What a message box showed before it was answered.
struct TShownMessage
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

// OK where the box has it; closed otherwise.
inline TShownMessage AnswerOk(QMessageBox &box)
{
    TShownMessage shown{box.windowTitle(), box.text(), box.icon(), int(box.buttons().size()),
                        box.isModal()};
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->click();
    else
        box.reject();
    return shown;
}

using TMessageBoxWatcher = TDialogWatcher<QMessageBox, TShownMessage>;

} // namespace enginetest
