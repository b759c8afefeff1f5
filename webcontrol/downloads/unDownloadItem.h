#pragma once

#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TDownloadItem;
} // namespace Ui
QT_END_NAMESPACE

// One download in the list: its name, progress and state, and what can be done with it.
class TDownloadItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadItem)

public:
    TDownloadItem(QWebEngineDownloadRequest *download, QWidget *parent);
    ~TDownloadItem() override;

    QWebEngineDownloadRequest *Download() const { return m_download; }
    QString FilePath() const { return m_filePath; }
    QString StateText() const;
    const Ui::TDownloadItem &Controls() const { return *ui; }
    // From now on shows this request, which carries the same download on.
    void Follow(QWebEngineDownloadRequest *download);

private:
    void Update();
    void btnCancelClick();
    void btnOpenClick();
    void btnOpenFolderClick();

    std::unique_ptr<Ui::TDownloadItem> ui;
    QPointer<QWebEngineDownloadRequest> m_download;
    QString m_filePath;
};
