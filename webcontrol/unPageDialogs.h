#pragma once

#include <QDialog>
#include <QObject>
#include <QUrl>

#include "unPrompts.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
QT_END_NAMESPACE

// The dialog of alert(), confirm() and prompt(): the site as caption, the page's words as
// plain text. It blocks the contents of the page's window only, not other windows nor that
// window's close button, and is rejected when that window closes.
class TfrmPageDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPageDialog)

public:
    TfrmPageDialog(const TPageQuestion &question, QWidget *parent);
    ~TfrmPageDialog() override;

    // Shows it until answered or gone with its window (the caller then must not touch it).
    void Run();
    // The field and the check box as they are; accepted or not is the dialog's result.
    TPageAnswer Answer() const;

    QLabel &Text() const { return *m_text; }
    QLineEdit &Value() const { return *m_value; }
    QCheckBox &Stop() const { return *m_stop; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_text;
    QLineEdit *m_value;
    QCheckBox *m_stop;
};

// Answers one page's alert(), confirm() and prompt(). The engine's own dialogs block every
// window of the program, so a page that loops on alert() would leave nothing to close; these
// block the page's window's contents only. From the third dialog a page opens without the person
// acting in between (a click or a key in the page, or another page loaded), the person may stop it:
// then the page's dialogs are answered at once, as cancelled, until it loads another page.
class TPageDialogs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageDialogs)

public:
    static constexpr int OfferToStopFrom = 3;

    // The view is the page's: input in it and pages loaded in it start a new row. The
    // prompts show the questions to the person.
    TPageDialogs(QWidget &view, TPromptsSource prompts, QObject *parent);
    ~TPageDialogs() override;

    // May run an event loop in which the page, and this with it, goes: the caller then
    // gets a cancelled answer and must not touch the page any more.
    TPageAnswer Ask(TPageQuestion::TKind kind, const QUrl &origin, const QString &text,
                    const QString &value = {});
    // The page loaded another document.
    void Navigated();

    // The person chose that the page opens no more dialogs: they are answered at once, as
    // Cancel, until another document replaces it.
    bool DialogsBlocked() const { return m_blocked; }

signals:
    // The person chose to stay on the page rather than leave it.
    void LeaveRefused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_view;
    TPromptsSource m_prompts;
    int m_inRow = 0;
    bool m_blocked = false;
};
