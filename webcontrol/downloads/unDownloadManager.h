#pragma once

#include "unPrompts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QWebEngineDownloadRequest;
class QWebEngineProfile;
QT_END_NAMESPACE

class TfrmDownloads;

// Takes every download of one profile, without asking, into the user's Downloads folder
// (never the home folder itself) under a safe name that is not taken yet, and shows it in the
// download list. One per profile, so a download is accepted once however many pages share
// the profile.
class TDownloadManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadManager)

public:
    // The download list asks and opens through the prompts.
    TDownloadManager(QWebEngineProfile *profile, TPromptsSource prompts, QObject *parent);
    ~TDownloadManager() override;

    // A browser area of this profile whose window can own the list when the page that
    // started a download is gone.
    void AddBrowser(QWidget *browser);

    QList<QWebEngineDownloadRequest *> Downloads() const;
    // Where the download's file is, or will be once done.
    QString FilePath(const QWebEngineDownloadRequest *download) const;
    // Null until the first download.
    TfrmDownloads *Window() const;

signals:
    // path: where the file will be once done.
    void DownloadAdded(QWebEngineDownloadRequest *download, const QString &path);
    // Done, the file was moved to path: its name may differ from the one first chosen when a
    // file of that name came meanwhile.
    void DownloadMoved(QWebEngineDownloadRequest *download, const QString &path);
    // The engine took a download that broke off up again as a new request.
    void DownloadRestarted(QWebEngineDownloadRequest *before, QWebEngineDownloadRequest *now);

private:
    void DownloadRequested(QWebEngineDownloadRequest *download);
    // The Downloads folder as it is now, given to the engine too; empty when there is none
    // but the home folder itself.
    QString ChooseFolder();
    void FollowToTheEnd(QWebEngineDownloadRequest *download);
    void Finished(QWebEngineDownloadRequest *download);
    void ShowWindow(QWebEngineDownloadRequest *download);
    QStringList NamesInUse() const;

    QPointer<QWebEngineProfile> m_profile;
    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
    // By download id: where each file is or will be.
    QHash<quint32, QString> m_paths;
    // By download id: the name the page proposed, for the next free one should the file's
    // name be taken meanwhile.
    QHash<quint32, QString> m_names;
    QList<QPointer<QWidget>> m_browsers;
    QPointer<TfrmDownloads> m_window;
    TPromptsSource m_prompts;
};
