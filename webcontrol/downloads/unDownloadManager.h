#pragma once

#include "unDownloadDesktop.h"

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
    TDownloadManager(QWebEngineProfile *profile, QObject *parent);
    ~TDownloadManager() override;

    // A browser area of this profile whose window can own the list when the page that
    // started a download is gone.
    void AddBrowser(QWidget *browser);

    QList<QWebEngineDownloadRequest *> Downloads() const;
    // Null until the first download.
    TfrmDownloads *Window() const;

    // Who the download list asks before a file that can run code is opened, and who opens
    // files and folders: the desktop unless another is set. Not owned.
    void SetDesktop(TDownloadDesktop *desktop) { m_desktop = desktop; }
    TDownloadDesktop &Desktop() const;

signals:
    void DownloadAdded(QWebEngineDownloadRequest *download);
    // The engine took a download that broke off up again as a new request.
    void DownloadRestarted(QWebEngineDownloadRequest *before, QWebEngineDownloadRequest *now);

private:
    void DownloadRequested(QWebEngineDownloadRequest *download);
    // The Downloads folder as it is now, given to the engine too; empty when there is none
    // but the home folder itself.
    QString ChooseFolder();
    void ShowWindow(QWebEngineDownloadRequest *download);
    QStringList NamesInUse() const;

    QPointer<QWebEngineProfile> m_profile;
    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
    QList<QPointer<QWidget>> m_browsers;
    QPointer<TfrmDownloads> m_window;
    TDownloadDesktop *m_ownDesktop;
    QPointer<TDownloadDesktop> m_desktop;
};
