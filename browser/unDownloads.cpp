/*
 * Accepts the downloads a web engine profile announces, picks a free file name for each in the
 * user's download folder and shows them as rows in a list window. A manager hangs off each profile
 * as a child object; it records a request, emits a signal and then makes sure a window exists. The
 * window fills itself from the manager's list when it is built and from the signals after that.
 * Rows read their state straight from the request they follow. Requests, browsers and the window
 * are held through QPointer, so each may vanish first and is checked before use.
 */
#include "unDownloads.h"
#include "ui_unDownloadItem.h"
#include "ui_unDownloads.h"

#include "unFailureReport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace {

// How far the download list keeps from its window's corner.
constexpr int MarginToOwner = 48;

// The top of a chain of owned windows: popups belong to the window that opened them.
QWidget *OutermostWindow(QWidget *widget)
{
    QWidget *top = widget->window();
    // Each pass goes from a window to the window its owner sits in, and ends at one without a
    // parent. A list owned by that last window outlives a popup that closes right after starting a
    // download.
    while (top->parentWidget())
        top = top->parentWidget()->window();
    return top;
}

} // namespace

TDownloadManager::TDownloadManager(QWebEngineProfile *profile) : QObject(profile)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                toolkit::Handle([&] { DownloadRequested(download); });
            });
}

TDownloadManager &TDownloadManager::ForProfile(QWebEngineProfile *profile)
{
    // The constructor makes the profile the manager's parent, which is what lets this lookup find
    // it again. A second manager on one profile would connect to the same signal and handle each
    // request twice.
    if (auto *manager =
            profile->findChild<TDownloadManager *>(QString(), Qt::FindDirectChildrenOnly))
        return *manager;
    return *new TDownloadManager(profile);
}

void TDownloadManager::AddBrowser(QWidget *browser)
{
    // Entries whose widget was destroyed have turned null and are dropped here. Adding a known
    // browser again does not move it to the end, so the last entry is the one first added most
    // recently.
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
    // Keeps only the last part of a path, so "../x/report.pdf" becomes "report.pdf" and the file
    // stays in the chosen folder. What is left empty, or names a folder itself, falls back to a
    // fixed name.
    QString base = QFileInfo(name).fileName().trimmed();
    if (base.isEmpty() || base == u"." || base == u"..")
        base = QStringLiteral("download");
    // The number goes before the extension; ".tar.gz" counts as one, a leading dot as none.
    qsizetype dot = base.lastIndexOf(u'.');
    // For "a.tar.gz" the last dot is at 5 and moves to 1, giving "a" and ".tar.gz". For ".tar.gz"
    // it would move to 0 and leave no stem, so it stays at 4.
    if (dot > 0 && base.left(dot).endsWith(u".tar", Qt::CaseInsensitive) && dot - 4 > 0)
        dot -= 4;
    const QString stem = dot > 0 ? base.left(dot) : base;
    const QString extension = dot > 0 ? base.mid(dot) : QString();

    const QDir dir(folder);
    QString candidate = base;
    // The names taken are full paths built with filePath(), so the candidate is compared in that
    // form. With "report.pdf" on disk and "report (1).pdf" taken, the result is "report (2).pdf".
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
        // A running download may not have its file on disk yet, so its name has to be reserved
        // here. Files left by finished ones are found by the existence check in FreeFileName.
        if (!download->isFinished())
            names.append(
                QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
    }
    return names;
}

void TDownloadManager::DownloadRequested(QWebEngineDownloadRequest *download)
{
    // Only a request still waiting for an answer is handled; one already accepted or cancelled
    // elsewhere is left alone.
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // A download that broke off is tried again as a new request with the same id: it goes
    // on into the same file and the same row.
    for (QPointer<QWebEngineDownloadRequest> &known : m_downloads) {
        if (known && known != download && known->id() == download->id()) {
            download->setDownloadDirectory(known->downloadDirectory());
            download->setDownloadFileName(known->downloadFileName());
            download->accept();
            // Replaces the old request in its place in the list, so the count and order stay the
            // same, and keeps the old pointer for the rows to match on.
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
    // Folder and name can only be changed before accept(), so both are settled first.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(FreeFileName(folder, suggested, NamesInUse()));
    download->accept();
    m_downloads.removeAll(nullptr);
    m_downloads.append(download);
    // The order matters: an open window adds its row on this signal, while a window first made by
    // ShowWindow misses the signal and finds the request already in the list. Either way there is
    // one row.
    emit DownloadAdded(download);
    ShowWindow(download);
}

void TDownloadManager::ShowWindow(QWebEngineDownloadRequest *download)
{
    // The window is destroyed along with its owner, which clears the pointer; the next download
    // then builds a new one.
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
        m_window = new TfrmDownloads(*this, window);
        // Over the top right of the window it belongs to, where it hides the least page.
        QRect place(QPoint(), m_window->size());
        place.moveTopRight(window->geometry().topRight() + QPoint(-MarginToOwner, MarginToOwner));
        if (const QScreen *screen = window->screen()) {
            // Moves the window back onto the screen if the offset put it outside. The inner
            // std::max keeps the upper bound from falling below the lower one, which std::clamp
            // requires, when the list is larger than the screen.
            const QRect available = screen->availableGeometry();
            place.moveLeft(
                std::clamp(place.left(), available.left(),
                           std::max(available.left(), available.right() - place.width())));
            place.moveTop(
                std::clamp(place.top(), available.top(),
                           std::max(available.top(), available.bottom() - place.height())));
        }
        m_window->move(place.topLeft());
    }
    m_window->show();
    m_window->raise();
}

TfrmDownloads::TfrmDownloads(TDownloadManager &manager, QWidget *owner)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::TfrmDownloads>())
{
    ui->setupUi(this);
    for (QWebEngineDownloadRequest *download : manager.Downloads())
        AddItem(download);
    connect(&manager, &TDownloadManager::DownloadAdded, this,
            [this](QWebEngineDownloadRequest *download) {
                toolkit::Handle([&] { AddItem(download); });
            });
    connect(&manager, &TDownloadManager::DownloadRestarted, this,
            [this](QWebEngineDownloadRequest *before, QWebEngineDownloadRequest *now) {
                toolkit::Handle([&] { DownloadRestarted(before, now); });
            });
}

TfrmDownloads::~TfrmDownloads() = default;

QList<TDownloadItem *> TfrmDownloads::Items() const
{
    return ui->pnlItems->findChildren<TDownloadItem *>(QString(), Qt::FindDirectChildrenOnly);
}

void TfrmDownloads::AddItem(QWebEngineDownloadRequest *download)
{
    auto *item = new TDownloadItem(download, ui->pnlItems);
    // Above the stretch that keeps the rows at the top.
    ui->lytItems->insertWidget(ui->lytItems->count() - 1, item);
}

void TfrmDownloads::DownloadRestarted(QWebEngineDownloadRequest *before,
                                      QWebEngineDownloadRequest *now)
{
    // Rows are matched by the request they still point to, so this must run before a row is
    // switched to the new one.
    for (TDownloadItem *item : Items()) {
        if (item->Download() == before)
            item->Follow(now);
    }
}

// The path is fixed here, so folder and name must be final before a row is made. A restarted
// download keeps both, and the path stays right.
TDownloadItem::TDownloadItem(QWebEngineDownloadRequest *download, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TDownloadItem>()), m_download(download),
      m_filePath(QDir(download->downloadDirectory()).filePath(download->downloadFileName()))
{
    ui->setupUi(this);
    // The name can come from a server; as plain text, any markup in it is shown literally.
    ui->lblName->setTextFormat(Qt::PlainText);
    ui->lblName->setText(download->downloadFileName());
    ui->lblName->setToolTip(m_filePath);
    Follow(download);
}

void TDownloadItem::Follow(QWebEngineDownloadRequest *download)
{
    // Without this, signals from the replaced request would go on triggering updates. On the call
    // from the constructor there is nothing connected yet.
    if (m_download)
        disconnect(m_download, nullptr, this, nullptr);
    m_download = download;
    const auto update = [this] { toolkit::Handle([this] { Update(); }); };
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, update);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, update);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, update);
    // The signals report only later changes, so the present state is read once now.
    Update();
}

TDownloadItem::~TDownloadItem() = default;

QString TDownloadItem::StateText() const
{
    return ui->lblState->text();
}

void TDownloadItem::Update()
{
    // Once the request is gone, the row keeps what it last showed.
    if (!m_download)
        return;
    const qint64 total = m_download->totalBytes();
    const qint64 received = m_download->receivedBytes();
    bool inProgress = false;
    QString state;
    switch (m_download->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
    case QWebEngineDownloadRequest::DownloadInProgress:
        inProgress = true;
        state = tr("In progress");
        break;
    case QWebEngineDownloadRequest::DownloadCompleted:
        state = tr("Done");
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        state = tr("Cancelled");
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        state = tr("Failed: %1").arg(m_download->interruptReasonString());
        break;
    }
    ui->lblState->setText(state);

    const bool done = m_download->state() == QWebEngineDownloadRequest::DownloadCompleted;
    // Completion fills the bar even if the size was never known.
    if (done) {
        ui->prgProgress->setRange(0, 100);
        ui->prgProgress->setValue(100);
    } else if (total > 0) {
        ui->prgProgress->setRange(0, 100);
        // Multiplied before dividing, in 64 bits: 3,000,000 of 8,000,000 bytes gives 37, where
        // dividing first would give 0. A failed or cancelled download keeps the share it reached.
        ui->prgProgress->setValue(int(received * 100 / total));
    } else if (inProgress) {
        ui->prgProgress->setRange(0, 0); // size unknown: busy
    } else {
        // Ended without a known size: a normal range stops the busy animation and leaves the bar
        // empty.
        ui->prgProgress->setRange(0, 100);
        ui->prgProgress->setValue(0);
    }
    ui->btnCancel->setEnabled(inProgress);
    ui->btnOpen->setEnabled(done);
}

void TDownloadItem::btnCancelClick()
{
    toolkit::Handle([this] {
        // The request may have gone or ended since the button was last updated. The row's text
        // changes through the state signal, not here.
        if (m_download && !m_download->isFinished())
            m_download->cancel();
    });
}

void TDownloadItem::btnOpenClick()
{
    // Works from the stored path, so it does not need the request to exist any more.
    toolkit::Handle([this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_filePath)); });
}

void TDownloadItem::btnOpenFolderClick()
{
    toolkit::Handle([this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_filePath).absolutePath()));
    });
}
