#pragma once

#include "unPrompts.h"

#include <QList>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmDownloads;
} // namespace Ui
class QWebEngineDownloadRequest;
QT_END_NAMESPACE

class TDownloadItem;

// The download list: one row per download, newest last.
class TfrmDownloads final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDownloads)

public:
    // A window of its own, owned by the given window; its rows ask and open through the
    // prompts.
    TfrmDownloads(QWidget *owner, TPromptsSource prompts);
    ~TfrmDownloads() override;

    const Ui::TfrmDownloads &Controls() const { return *ui; }
    QList<TDownloadItem *> Items() const;

    // A row for the download, whose file is or will be at path.
    void AddItem(QWebEngineDownloadRequest *download, const QString &path);
    // Its row names the file where it is now.
    void DownloadMoved(QWebEngineDownloadRequest *download, const QString &path);
    // The row of the download that broke off follows the request that carries it on.
    void DownloadRestarted(QWebEngineDownloadRequest *before, QWebEngineDownloadRequest *now);

private:
    std::unique_ptr<Ui::TfrmDownloads> ui;
    TPromptsSource m_prompts;
};
