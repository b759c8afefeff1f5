#include "unDownloadItem.h"
#include "ui_unDownloadItem.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineDownloadRequest>

TDownloadItem::TDownloadItem(QWebEngineDownloadRequest *download, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TDownloadItem>()), m_download(download),
      m_filePath(QDir(download->downloadDirectory()).filePath(download->downloadFileName()))
{
    ui->setupUi(this);
    connect(ui->btnCancel, &QAbstractButton::clicked, this, &TDownloadItem::btnCancelClick);
    connect(ui->btnOpen, &QAbstractButton::clicked, this, &TDownloadItem::btnOpenClick);
    connect(ui->btnOpenFolder, &QAbstractButton::clicked, this, &TDownloadItem::btnOpenFolderClick);
    ui->lblName->setTextFormat(Qt::PlainText);
    ui->lblName->setText(download->downloadFileName());
    ui->lblName->setToolTip(m_filePath);
    Follow(download);
}

void TDownloadItem::Follow(QWebEngineDownloadRequest *download)
{
    if (m_download)
        disconnect(m_download, nullptr, this, nullptr);
    m_download = download;
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, &TDownloadItem::Update);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            &TDownloadItem::Update);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, &TDownloadItem::Update);
    Update();
}

TDownloadItem::~TDownloadItem() = default;

QString TDownloadItem::StateText() const
{
    return ui->lblState->text();
}

void TDownloadItem::Update()
{
    if (!m_download)
        return;
    const qint64 total = m_download->totalBytes();
    const qint64 received = m_download->receivedBytes();
    bool inProgress = false;
    QString state;
    switch (m_download->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        inProgress = true;
        state = tr("In progress");
        break;
    case QWebEngineDownloadRequest::DownloadCompleted:
        state = tr("Done");
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        state = tr("Cancelled");
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        state = tr("Failed: %1").arg(m_download->interruptReasonString());
        break;
    }
    ui->lblState->setText(state);

    const bool done = m_download->state() == QWebEngineDownloadRequest::DownloadCompleted;
    if (done) {
        ui->prgProgress->setRange(0, 100);
        ui->prgProgress->setValue(100);
    } else if (total > 0) {
        ui->prgProgress->setRange(0, 100);
        ui->prgProgress->setValue(int(received * 100 / total));
    } else if (inProgress) {
        ui->prgProgress->setRange(0, 0); // size unknown: busy
    } else {
        ui->prgProgress->setRange(0, 100);
        ui->prgProgress->setValue(0);
    }
    ui->btnCancel->setEnabled(inProgress);
    ui->btnOpen->setEnabled(done);
}

void TDownloadItem::btnCancelClick()
{
    if (m_download && !m_download->isFinished())
        m_download->cancel();
}

void TDownloadItem::btnOpenClick()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_filePath));
}

void TDownloadItem::btnOpenFolderClick()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_filePath).absolutePath()));
}
