#pragma once

#include "unPrompts.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TDownloadItem;
} // namespace Ui
QT_END_NAMESPACE

// One download in the list: its name, progress and state, and what can be done with it. A
// file that can run code opens only when the person says so. Everything it shows is plain
// text, never markup.
class TDownloadItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadItem)

public:
    // Asks and opens through the prompts.
    // path: where the download's file is or will be.
    TDownloadItem(QWebEngineDownloadRequest *download, const QString &path, TPromptsSource prompts,
                  QWidget *parent);
    ~TDownloadItem() override;

    QWebEngineDownloadRequest *Download() const { return m_download; }
    QString FilePath() const { return m_filePath; }
    QString StateText() const;
    const Ui::TDownloadItem &Controls() const { return *ui; }
    // From now on shows this request, which carries the same download on.
    void Follow(QWebEngineDownloadRequest *download);
    // The file is at path now.
    void Moved(const QString &path);

private:
    void Update();
    void btnCancelClick();
    void btnOpenClick();
    void btnOpenFolderClick();

    std::unique_ptr<Ui::TDownloadItem> ui;
    QPointer<QWebEngineDownloadRequest> m_download;
    TPromptsSource m_prompts;
    QString m_filePath;
    // Where the download came from, kept for when its request is gone.
    QUrl m_url;
};

// Where a download came from, as the person is told: the scheme, host and port of its
// address (of the page's, for a blob: address), as DisplayAddress shows them; the scheme
// alone for an address without a host ("data:").
QString DownloadSite(const QUrl &address);
