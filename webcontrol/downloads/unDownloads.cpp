/*
 * Keeps one row widget per download under the items panel; later news of a move or restart finds
 * its row by comparing request pointers.
 */
#include "unDownloads.h"
#include "ui_unDownloads.h"

#include "unDownloadItem.h"

#include <utility>

TfrmDownloads::TfrmDownloads(QWidget *owner, TPromptsSource prompts)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmDownloads>()),
      m_prompts(std::move(prompts))
{
    ui->setupUi(this);
}

// Defaulted here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TfrmDownloads::~TfrmDownloads() = default;

QList<TDownloadItem *> TfrmDownloads::Items() const
{
    // The panel's direct children are the only record of rows, so a deleted row drops out by
    // itself.
    return ui->pnlItems->findChildren<TDownloadItem *>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrmDownloads::AddItem(QWebEngineDownloadRequest *download, const QString &path)
{
    // With two rows and the stretch, count() is 3, so the third row goes in at index 2.
    auto *item = new TDownloadItem(download, path, m_prompts, ui->pnlItems);
    // Above the stretch that keeps the rows at the top.
    ui->lytItems->insertWidget(ui->lytItems->count() - 1, item);
}

void TfrmDownloads::DownloadMoved(QWebEngineDownloadRequest *download, const QString &path)
{
    for (TDownloadItem *item : Items()) {
        if (item->Download() == download)
            item->Moved(path);
    }
}

void TfrmDownloads::DownloadRestarted(QWebEngineDownloadRequest *before,
                                      QWebEngineDownloadRequest *now)
{
    // Matched by the old request, which the row still holds; without a match nothing happens.
    for (TDownloadItem *item : Items()) {
        if (item->Download() == before)
            item->Follow(now);
    }
}
