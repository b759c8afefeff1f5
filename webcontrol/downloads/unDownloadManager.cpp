#include "unDownloadManager.h"

#include "unDownloads.h"
#include "unFileNames.h"
#include "unScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cerrno>
#include <utility>

namespace {

// How far the download list keeps from its window's corner.
constexpr int MarginToOwner = 48;

// The top of a chain of owned windows: popups belong to the window that opened them.
QWidget *OutermostWindow(QWidget *widget)
{
    QWidget *top = widget->window();
    while (top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

} // namespace

TDownloadManager::TDownloadManager(QWebEngineProfile *profile, TPromptsSource prompts,
                                   QObject *parent)
    : QObject(parent), m_profile(profile), m_prompts(std::move(prompts))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &TDownloadManager::DownloadRequested);
    ChooseFolder();
}

QString TDownloadManager::ChooseFolder()
{
    const QString folder = ChooseDownloadFolder(
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath());
    // Qt 6.4 writes a download's first bytes into the system's temporary folder until it
    // knows the file's place; should an engine put them into its download path instead (the
    // desktop's Downloads location, which may be the home folder), they would stay there
    // after a crash. Ours, then; with none, the temporary folder.
    if (m_profile)
        m_profile->setDownloadPath(folder.isEmpty() ? QDir::tempPath() : folder);
    return folder;
}

TDownloadManager::~TDownloadManager() = default;

TfrmDownloads *TDownloadManager::Window() const
{
    return m_window;
}

void TDownloadManager::AddBrowser(QWidget *browser)
{
    m_browsers.removeAll(nullptr);
    if (!m_browsers.contains(browser))
        m_browsers.append(browser);
}

QList<QWebEngineDownloadRequest *> TDownloadManager::Downloads() const
{
    QList<QWebEngineDownloadRequest *> downloads;
    for (const auto &download : m_downloads) {
        if (download)
            downloads.append(download);
    }
    return downloads;
}

QStringList TDownloadManager::NamesInUse() const
{
    QStringList names;
    for (QWebEngineDownloadRequest *download : Downloads()) {
        if (!download->isFinished())
            names.append(FilePath(download));
    }
    return names;
}

void TDownloadManager::DownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // A download that broke off is tried again as a new request with the same id: it goes
    // on into the same file and the same row.
    for (QPointer<QWebEngineDownloadRequest> &known : m_downloads) {
        if (known && known != download && known->id() == download->id()) {
            download->setDownloadDirectory(known->downloadDirectory());
            download->setDownloadFileName(known->downloadFileName());
            FollowToTheEnd(download);
            download->accept();
            QWebEngineDownloadRequest *before = std::exchange(known, download);
            emit DownloadRestarted(before, download);
            return;
        }
    }
    // The server's or the link's own name; failing that, the engine's, made from the address
    // or the page's title. Whichever it is, the page chose it: it is made safe first.
    const QString suggested =
        download->suggestedFileName().isEmpty() || download->isSavePageDownload()
            ? download->downloadFileName()
            : download->suggestedFileName();
    const QString folder = ChooseFolder();
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        const QString name = FreeFileName(folder, suggested, NamesInUse());
        m_paths.insert(download->id(), QDir(folder).filePath(name));
        m_names.insert(download->id(), suggested);
        // The engine's last step renames its file onto the name it was given, replacing
        // whatever came there meanwhile: it is given that name in a folder of our own, from
        // where the file is moved without replacing anything.
        QTemporaryDir unfinished(folder + u"/.tamberly-download-XXXXXX");
        unfinished.setAutoRemove(false);
        download->setDownloadDirectory(unfinished.isValid() ? unfinished.path() : folder);
        download->setDownloadFileName(name);
        FollowToTheEnd(download);
        download->accept();
    } else {
        // Nowhere but the home folder itself: rather nothing. The list shows it cancelled.
        const QString name = SafeFileName(suggested);
        qWarning("No Downloads folder to save \"%s\" into: cancelled", qUtf8Printable(name));
        download->setDownloadFileName(name);
        download->cancel();
    }
    m_downloads.removeAll(nullptr);
    m_downloads.append(download);
    emit DownloadAdded(download, FilePath(download));
    ShowWindow(download);
}

QString TDownloadManager::FilePath(const QWebEngineDownloadRequest *download) const
{
    return m_paths.value(
        download->id(), QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
}

void TDownloadManager::FollowToTheEnd(QWebEngineDownloadRequest *download)
{
    // Its state changes to done before it counts as finished.
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, download] { Finished(download); });
}

void TDownloadManager::Finished(QWebEngineDownloadRequest *download)
{
    // Broken off, it may be taken up again from where it is.
    if (!download->isFinished() ||
        download->state() == QWebEngineDownloadRequest::DownloadInterrupted)
        return;
    const QString wrote = download->downloadDirectory();
    const QFileInfo target(FilePath(download));
    if (wrote == target.absolutePath())
        return; // no folder of our own could be made: written under its name
    if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
        const QString from = QDir(wrote).filePath(download->downloadFileName());
        QString path =
            MoveToFreeName(from, target.filePath(), m_names.value(download->id()), NamesInUse());
        if (path.isEmpty()) {
            qWarning("Could not move \"%s\" into \"%s\": %s", qUtf8Printable(from),
                     qUtf8Printable(target.absolutePath()), qUtf8Printable(qt_error_string(errno)));
            path = from;
        }
        m_paths.insert(download->id(), path);
        emit DownloadMoved(download, path);
    }
    QDir().rmdir(wrote);
}

void TDownloadManager::ShowWindow(QWebEngineDownloadRequest *download)
{
    if (!m_window) {
        QWidget *owner = QWebEngineView::forPage(download->page());
        if (!owner) {
            m_browsers.removeAll(nullptr);
            if (!m_browsers.isEmpty())
                owner = m_browsers.constLast();
        }
        if (!owner)
            return; // nobody to show it to; the download goes on
        QWidget *window = OutermostWindow(owner);
        m_window = new TfrmDownloads(window, m_prompts);
        for (QWebEngineDownloadRequest *known : Downloads())
            m_window->AddItem(known, FilePath(known));
        connect(this, &TDownloadManager::DownloadAdded, m_window, &TfrmDownloads::AddItem);
        connect(this, &TDownloadManager::DownloadRestarted, m_window,
                &TfrmDownloads::DownloadRestarted);
        connect(this, &TDownloadManager::DownloadMoved, m_window, &TfrmDownloads::DownloadMoved);
        // Over the top right of the window it belongs to, where it hides the least page.
        QRect place(QPoint(), m_window->size());
        place.moveTopRight(window->geometry().topRight() + QPoint(-MarginToOwner, MarginToOwner));
        if (const QScreen *screen = window->screen())
            place = toolkit::KeepWithin(place, screen->availableGeometry());
        m_window->move(place.topLeft());
    }
    m_window->show();
    m_window->raise();
}
