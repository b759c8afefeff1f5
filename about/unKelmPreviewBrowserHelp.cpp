#include "unKelmPreviewBrowserHelp.h"
#include "ui_unKelmPreviewBrowserHelp.h"

#include "unAccessible.h"
#include "unFailureReport.h"
#include "unScreen.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

QPointer<TfrmInfo> frmInfo;

TfrmInfo::TfrmInfo(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmInfo>())
{
    ui->setupUi(this);
    // Closing it never ends the program, whatever other windows are left.
    setAttribute(Qt::WA_QuitOnClose, false);
    toolkit::CentreOnFirstShow(*this);
    toolkit::ShowTitleAndBorderOnly(*this);
    // The caption's shadow is drawn text: a reader hears the caption once.
    toolkit::LeaveOut(ui->Label2);
    toolkit::ShowAs(this, QAccessible::Window);
    toolkit::ShowAs(ui->Panel1, QAccessible::Client);
}

TfrmInfo::~TfrmInfo() = default;

void TfrmInfo::Label1Click()
{
    toolkit::CatchAndReport([] {
        if (frmInfo)
            frmInfo->close();
    });
}

void TfrmInfo::FormClose(QObject * /*Sender*/, toolkit::TCloseAction &Action)
{
    Action = toolkit::TCloseAction::Free;
    frmInfo = nullptr;
}

void TfrmInfo::closeEvent(QCloseEvent *event)
{
    auto action = toolkit::TCloseAction::Hide;
    toolkit::CatchAndReport([&] { FormClose(this, action); });
    // Qt frees the window once the close has finished.
    setAttribute(Qt::WA_DeleteOnClose, action == toolkit::TCloseAction::Free);
    event->accept();
}

void TfrmInfo::showEvent(QShowEvent *event)
{
    // A window of the browser window's: kept above it also where the desktop keeps no window
    // on top (Weston's, and Wayland, which has no such request).
    if (QWidget *owner = parentWidget(); owner && windowHandle())
        windowHandle()->setTransientParent(owner->window()->windowHandle());
    QWidget::showEvent(event);
}

void TfrmInfo::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Label1Click();
        event->accept();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
