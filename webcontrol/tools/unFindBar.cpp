#include "unFindBar.h"
#include "ui_unFindBar.h"

#include "unAccessible.h"
#include "unForms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

TFindBar::TFindBar(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::TFindBar>())
{
    ui->setupUi(this);
    toolkit::ShowAs(this, QAccessible::ToolBar); // not a window, as Qt shows a frame
    // The field's clear button is Qt's own, with no name.
    for (QToolButton *button : ui->edtFind->findChildren<QToolButton *>())
        button->setAccessibleName(tr("Clear"));
    connect(ui->edtFind, &QLineEdit::textEdited, this, [this] { Find(false); });
    connect(ui->btnPrevious, &QAbstractButton::clicked, this, &TFindBar::FindPrevious);
    connect(ui->btnNext, &QAbstractButton::clicked, this, &TFindBar::FindNext);
    connect(ui->chkMatchCase, &QAbstractButton::toggled, this, &TFindBar::MatchCaseToggled);
    connect(ui->btnClose, &QAbstractButton::clicked, this, &TFindBar::Close);
    hide();
}

TFindBar::~TFindBar() = default;

void TFindBar::SetPage(QWebEnginePage *page)
{
    disconnect(m_results);
    m_page = page;
    if (page) {
        m_results = connect(page, &QWebEnginePage::findTextFinished, this, &TFindBar::ShowResult);
    }
    ResetMatches();
}

void TFindBar::Open(const QString &text)
{
    const bool wasHidden = isHidden();
    show();
    raise();
    if (!text.isEmpty() && text != ui->edtFind->text()) {
        ui->edtFind->setText(text);
        Find(false);
    } else if (wasHidden && !ui->edtFind->text().isEmpty()) {
        // Closing dropped the highlighting: show it again.
        Find(false);
    }
    ui->edtFind->setFocus(Qt::ShortcutFocusReason);
    ui->edtFind->selectAll();
}

void TFindBar::Close()
{
    if (m_page)
        m_page->findText(QString());
    ResetMatches();
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    emit Closed(hadFocus);
}

void TFindBar::FindNext()
{
    Find(false);
}

void TFindBar::FindPrevious()
{
    Find(true);
}

void TFindBar::ResetMatches()
{
    ShowMatches(QString());
}

QString TFindBar::Text() const
{
    return ui->edtFind->text();
}

QString TFindBar::MatchesText() const
{
    return ui->lblMatches->text();
}

void TFindBar::Find(bool backward)
{
    if (!m_page)
        return;
    const QString text = ui->edtFind->text();
    if (text.isEmpty()) {
        m_page->findText(QString());
        ResetMatches();
        return;
    }
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (ui->chkMatchCase->isChecked())
        flags |= QWebEnginePage::FindCaseSensitively;
    m_page->findText(text, flags);
}

void TFindBar::ShowResult(const QWebEngineFindTextResult &result)
{
    // A late answer to a search the field no longer holds says nothing.
    if (ui->edtFind->text().isEmpty() || isHidden())
        return;
    ShowMatches(tr("%1 of %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

void TFindBar::ShowMatches(const QString &matches)
{
    // The label is read as its text and says when that changes; the field, where the focus
    // stays, carries it too, so a reader speaks the new count without leaving the field.
    ui->lblMatches->setText(matches);
    ui->edtFind->setAccessibleDescription(matches);
}

void TFindBar::MatchCaseToggled()
{
    // The engine takes the same text again as "find next", whatever the case flag says:
    // a new search has to start from nothing.
    if (m_page)
        m_page->findText(QString());
    Find(false);
}

bool TFindBar::focusNextPrevChild(bool next)
{
    // Tab stays in the bar; Esc leaves it.
    return toolkit::FocusNextStop(
               {ui->edtFind, ui->btnPrevious, ui->btnNext, ui->chkMatchCase, ui->btnClose}, next) ||
           QFrame::focusNextPrevChild(next);
}

void TFindBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Close();
        event->accept();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Find(event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        break;
    default:
        QFrame::keyPressEvent(event); // the browser's own keys go on up to the control
    }
}
