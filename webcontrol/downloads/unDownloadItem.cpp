/*
 * Shows one download as a row and acts on its buttons. Signals of the followed request lead to
 * Update, which rebuilds the state text, progress bar and buttons from that request's current
 * values. The path and address are kept in the row itself, so the finished file can still be
 * opened once the request is gone. Opening first checks the file on disk and asks the person if it
 * can run code.
 */
#include "unDownloadItem.h"
#include "ui_unDownloadItem.h"

#include "unAddresses.h"
#include "unRunnableFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineDownloadRequest>

#include <utility>

namespace {

// Tooltips show rich text when it looks like it; this one shows the text as it is.
QString PlainToolTip(const QString &text)
{
    // Escaped, so a file name cannot add markup of its own; "pre" keeps its spaces and stops the
    // path from wrapping.
    return u"<p style=\"white-space:pre\">" + text.toHtmlEscaped() + u"</p>";
}

} // namespace

TDownloadItem::TDownloadItem(QWebEngineDownloadRequest *download, const QString &path,
                             TPromptsSource prompts, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TDownloadItem>()), m_download(download),
      m_prompts(std::move(prompts))
{
    // Creates the controls, so it must come before the connections and before Moved and Follow,
    // which fill them in.
    ui->setupUi(this);
    connect(ui->btnCancel, &QAbstractButton::clicked, this, &TDownloadItem::btnCancelClick);
    connect(ui->btnOpen, &QAbstractButton::clicked, this, &TDownloadItem::btnOpenClick);
    connect(ui->btnOpenFolder, &QAbstractButton::clicked, this, &TDownloadItem::btnOpenFolderClick);
    ui->lblName->setTextFormat(Qt::PlainText);
    ui->lblState->setTextFormat(Qt::PlainText);
    Moved(path);
    Follow(download);
}

void TDownloadItem::Moved(const QString &path)
{
    m_filePath = path;
    ui->lblName->setText(QFileInfo(path).fileName());
    ui->lblName->setToolTip(PlainToolTip(path));
    // A reader names the row by its file, as the eye does.
    setAccessibleName(QFileInfo(path).fileName());
}

// The request must not be null. Called by the constructor for the first request and again when
// another one carries the download on.
void TDownloadItem::Follow(QWebEngineDownloadRequest *download)
{
    // Otherwise the earlier request's signals would go on triggering updates of this row.
    if (m_download)
        disconnect(m_download, nullptr, this, nullptr);
    m_download = download;
    m_url = download->url();
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, &TDownloadItem::Update);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
            &TDownloadItem::Update);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, &TDownloadItem::Update);
    Update();
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TDownloadItem::~TDownloadItem() = default;

QString TDownloadItem::StateText() const
{
    return ui->lblState->text();
}

void TDownloadItem::Update()
{
    // The request is gone: the row keeps the last state it showed.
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
        // A range of 0 to 0 may be left from when the size was unknown, so it is set again. A
        // download that was cancelled or failed keeps the share it reached.
        ui->prgProgress->setRange(0, 100);
        // 50 of 200 bytes gives 5000 / 200 = 25. The product is taken in 64 bits, as it would soon
        // exceed an int.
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
    // The click may come after the request has gone or finished.
    if (m_download && !m_download->isFinished())
        m_download->cancel();
}

void TDownloadItem::btnOpenClick()
{
    // The file as it is now: its content, its name and its executable bits.
    const QString path = m_filePath;
    const TRunnableCheck check = CheckRunnable(path);
    // Fetched before the question, since m_prompts belongs to the row and the row may not outlive
    // it.
    TPrompts &prompts = m_prompts();
    if (check.runnable) {
        const TRunQuestion question{QFileInfo(path).fileName(), check.type, DownloadSite(m_url),
                                    check.executable};
        // The row may be gone once the question is answered: only what was copied is used.
        switch (prompts.AskToRun(window(), question)) {
        case TRunAnswer::Open:
            // Leaves the switch for the same opening call that files needing no question reach.
            break;
        case TRunAnswer::ShowInFolder:
            // The folder is opened in place of the file, which is not run.
            prompts.Open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
            return;
        case TRunAnswer::Cancel:
            return;
        }
    }
    prompts.Open(QUrl::fromLocalFile(path));
}

void TDownloadItem::btnOpenFolderClick()
{
    // Works in any state of the download, as it needs only the stored path.
    m_prompts().Open(QUrl::fromLocalFile(QFileInfo(m_filePath).absolutePath()));
}

QString DownloadSite(const QUrl &address)
{
    const QUrl site = SiteOf(address);
    // With no host to name, the scheme stands alone, as "data:"; without a scheme either, the
    // result is empty.
    if (site.host().isEmpty())
        return site.scheme().isEmpty() ? QString() : site.scheme() + u':';
    return DisplayAddress(site);
}
