#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmDownloads;
class TDownloadItem;
} // namespace Ui
class QWebEngineDownloadRequest;
class QWebEngineProfile;
QT_END_NAMESPACE

class TDownloadItem;
class TfrmDownloads;

// Takes every download of one profile, without asking, into the user's Downloads folder
// under a name that is not taken yet, and shows it in the download list. One per profile,
// owned by it, so a download is accepted once however many pages share the profile.
class TDownloadManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadManager)

public:
    explicit TDownloadManager(QWebEngineProfile *profile);
    static TDownloadManager &ForProfile(QWebEngineProfile *profile);

    // A browser area of this profile whose window can own the list when the page that
    // started a download is gone.
    void AddBrowser(QWidget *browser);

    QList<QWebEngineDownloadRequest *> Downloads() const;
    // Null until the first download.
    TfrmDownloads *Window() const { return m_window; }

    // "name.ext", else "name (1).ext", "name (2).ext", ...: the first that is neither a file
    // in the folder nor among the names taken.
    static QString FreeFileName(const QString &folder, const QString &name,
                                const QStringList &taken = {});

signals:
    void DownloadAdded(QWebEngineDownloadRequest *download);
    // The engine took a download that broke off up again as a new request.
    void DownloadRestarted(QWebEngineDownloadRequest *before, QWebEngineDownloadRequest *now);

private:
    void DownloadRequested(QWebEngineDownloadRequest *download);
    void ShowWindow(QWebEngineDownloadRequest *download);
    QStringList NamesInUse() const;

    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
    QList<QPointer<QWidget>> m_browsers;
    QPointer<TfrmDownloads> m_window;
};

// The download list: one row per download, newest last.
class TfrmDownloads final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDownloads)

public:
    // A window of its own, owned by the given window.
    TfrmDownloads(TDownloadManager &manager, QWidget *owner);
    ~TfrmDownloads() override;

    const Ui::TfrmDownloads &Controls() const { return *ui; }
    QList<TDownloadItem *> Items() const;

private:
    void AddItem(QWebEngineDownloadRequest *download);
    void DownloadRestarted(QWebEngineDownloadRequest *before, QWebEngineDownloadRequest *now);

    std::unique_ptr<Ui::TfrmDownloads> ui;
};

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

public slots:
    void btnCancelClick();
    void btnOpenClick();
    void btnOpenFolderClick();

private:
    void Update();

    std::unique_ptr<Ui::TDownloadItem> ui;
    QPointer<QWebEngineDownloadRequest> m_download;
    QString m_filePath;
};
