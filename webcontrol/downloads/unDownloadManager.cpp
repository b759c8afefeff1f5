#include "unDownloadManager.h"

#include "unDownloads.h"
#include "unScreen.h"

#include <QDir>
#include <QFileInfo>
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

TDownloadManager::TDownloadManager(QWebEngineProfile *profile, QObject *parent) : QObject(parent)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &TDownloadManager::DownloadRequested);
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

QString TDownloadManager::FreeFileName(const QString &folder, const QString &name,
                                       const QStringList &taken)
{
    QString base = QFileInfo(name).fileName().trimmed();
    if (base.isEmpty() || base == u"." || base == u"..")
        base = QStringLiteral("download");
    // The number goes before the extension; ".tar.gz" counts as one, a leading dot as none.
    qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0 && base.left(dot).endsWith(u".tar", Qt::CaseInsensitive) && dot - 4 > 0)
        dot -= 4;
    const QString stem = dot > 0 ? base.left(dot) : base;
    const QString extension = dot > 0 ? base.mid(dot) : QString();

    const QDir dir(folder);
    QString candidate = base;
    for (int number = 1;
         QFileInfo::exists(dir.filePath(candidate)) || taken.contains(dir.filePath(candidate));
         ++number)
        candidate = stem + u" (" + QString::number(number) + u')' + extension;
    return candidate;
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
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    // The server's or the link's own name as it is; failing that, the engine's, made from the
    // address or the page's title (and already numbered against the engine's own folder).
    const QString suggested =
        download->suggestedFileName().isEmpty() || download->isSavePageDownload()
            ? download->downloadFileName()
            : download->suggestedFileName();
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(FreeFileName(folder, suggested, NamesInUse()));
    download->accept();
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
        m_window = new TfrmDownloads(window);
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
