#pragma once

// Answers the modal message boxes that handlers open, and remembers what they showed.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace enginetest {

// What a message box showed before it was answered.
struct TShownMessage
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

// Answers the next message box with its default button and records what it showed. Polls
// from the event loop that the box's own exec() runs, so nothing blocks.
class TMessageBoxAnswerer final : public QObject
{
public:
    explicit TMessageBoxAnswerer(QObject *parent = nullptr) : QObject(parent)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    const QList<TShownMessage> &Shown() const { return m_shown; }

private:
    void Poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            m_shown.append({box->windowTitle(), box->text(), box->icon(),
                            int(box->buttons().size()), box->isModal()});
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    }

    QTimer m_timer;
    QList<TShownMessage> m_shown;
};

} // namespace enginetest
