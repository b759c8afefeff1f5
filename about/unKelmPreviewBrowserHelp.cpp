#include "unKelmPreviewBrowserHelp.h"
#include "ui_unKelmPreviewBrowserHelp.h"

#include "unFailureReport.h"

#include <QCloseEvent>
#include <QScreen>

QPointer<TfrmInfo> frmInfo;

TfrmInfo::TfrmInfo(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TfrmInfo>())
{
    ui->setupUi(this);
    // Closing it never ends the program, whatever other windows are left.
    setAttribute(Qt::WA_QuitOnClose, false);
}

TfrmInfo::~TfrmInfo() = default;

void TfrmInfo::Label1Click()
{
    toolkit::Handle([] {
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
    toolkit::Handle([&] { FormClose(this, action); });
    if (action == toolkit::TCloseAction::None) {
        event->ignore();
        return;
    }
    // Qt frees the window once the close has finished.
    setAttribute(Qt::WA_DeleteOnClose, action == toolkit::TCloseAction::Free);
    event->accept();
}

void TfrmInfo::showEvent(QShowEvent *event)
{
    if (!m_centred) {
        m_centred = true;
        // The frame is centred, not just the client area.
        if (const QScreen *s = screen()) {
            const QSize frame = frameGeometry().size();
            move(s->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
        }
    }
    QWidget::showEvent(event);
}
