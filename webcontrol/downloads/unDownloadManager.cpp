#include "unDownloadManager.h"

#include "unDownloadDesktop.h"
#include "unDownloads.h"
#include "unFileNames.h"
#include "unScreen.h"

#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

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

TDownloadManager::TDownloadManager(QWebEngineProfile *profile, QObject *parent)
    : QObject(parent), m_profile(profile), m_ownDesktop(new TSystemDesktop(this))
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

TDownloadDesktop &TDownloadManager::Desktop() const
{
    return m_desktop ? *m_desktop : *m_ownDesktop;
}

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
            names.append(
                QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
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
        download->setDownloadDirectory(folder);
        download->setDownloadFileName(FreeFileName(folder, suggested, NamesInUse()));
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
    emit DownloadAdded(download);
    ShowWindow(download);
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
        m_window = new TfrmDownloads(window, [this]() -> TDownloadDesktop & { return Desktop(); });
        for (QWebEngineDownloadRequest *known : Downloads())
            m_window->AddItem(known);
        connect(this, &TDownloadManager::DownloadAdded, m_window, &TfrmDownloads::AddItem);
        connect(this, &TDownloadManager::DownloadRestarted, m_window,
                &TfrmDownloads::DownloadRestarted);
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
