/*
 * Opens and locks the history file for a save, compares its content with what the caller already
 * knows, and manages the temporary files. The THistoryFile constructor returns only with a file
 * that was opened, passed through Lock and confirmed by StillThere; ReadUnlessSame then reads
 * through that same handle. TSavingFile names its temporary after the resolved target and deletes
 * it again unless it was renamed.
 */
#include "unHistoryFile.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <thread>

namespace history {

namespace {

// Our saves' temporary files: the target's name, ".saving-" and six random characters. A
// name of our own, so no file of the user's is ever taken for one.
constexpr QStringView SavingInfix = u".saving-";

QString SavingName(const QString &target)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + SavingInfix;
    for (int i = 0; i < 6; ++i)
        name += QChar::fromLatin1(
            Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)]);
    return name;
}

bool IsTemporaryOf(QStringView name, QStringView target)
{
    const qsizetype prefix = target.size() + SavingInfix.size();
    // The length is tested first, which keeps the slices below in range: for a target of 5
    // characters only names of 5 + 8 + 6 = 19 go on.
    if (name.size() != prefix + 6 || !name.startsWith(target) ||
        name.sliced(target.size(), SavingInfix.size()) != SavingInfix) {
        return false;
    }
    for (const QChar c : name.last(6)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))) {
            return false;
        }
    }
    return true;
}

} // namespace

toolkit::EFailure FileFailure(QStringView action, const QString &path, const QString &reason)
{
    return toolkit::EFailure(QStringLiteral("Cannot %1 file \"%2\": %3").arg(action, path, reason));
}

void RequireHistorySize(qint64 bytes, const QString &path)
{
    if (bytes > MostHistoryBytes)
        throw FileFailure(u"read", path, QStringLiteral("it is larger than 1 GiB"));
}

void RemoveLeftovers(const QFileInfo &target, std::chrono::seconds age)
{
    // A younger temporary may belong to a save still under way in another copy, so age decides
    // along with name and ownership.
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    QDirIterator entries(target.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (IsTemporaryOf(entry.fileName(), target.fileName()) && IsOurs(entry) &&
            entry.lastModified() < staleBefore)
            QFile::remove(entry.filePath());
    }
}

THistoryFile::THistoryFile(const TResolved &file, std::chrono::milliseconds patience)
    : m_path(file.path), m_target(file.target)
{
    try {
        const QDeadlineTimer deadline(patience);
        for (;;) {
            // Waiting for the lock takes time in which the path may come to mean another file, so
            // the check has to follow the lock. One deadline covers all rounds, and even with no
            // patience one full attempt is made.
            if (Open()) {
                Lock(deadline);
                if (StillThere())
                    return;
            }
            Release();
            if (deadline.hasExpired())
                throw FileFailure(u"save", m_path, QStringLiteral("it keeps changing"));
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so what was opened is released here.
        Release();
        throw;
    }
}

void THistoryFile::Lock(const QDeadlineTimer &patience)
{
    std::chrono::milliseconds pause{1};
    // A file system without locks: saving as before beats never saving.
    while (TryLock() == TLocking::Busy) {
        if (patience.hasExpired())
            throw FileFailure(u"save", m_path, QStringLiteral("another program keeps it locked"));
        std::this_thread::sleep_for(pause);
        // The waits run 1, 2, 4, 8, 16, 32 and then 50 ms each.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

TSavingFile::TSavingFile(THistoryFile &current) : m_current(current)
{
    constexpr int Tries = 100;
    for (int tried = 1;; ++tried) {
        m_name = SavingName(current.m_target);
        // The loop sets no limit itself; Create is told when the hundredth try has come.
        if (Create(tried == Tries))
            return;
    }
}

TSavingFile::~TSavingFile()
{
    // Closed before removal, because Windows may refuse to delete an open file.
    Close(m_handle);
    if (!m_renamed)
        QFile::remove(m_name);
}

std::optional<QByteArray> THistoryFile::ReadUnlessSame(QByteArrayView known) const
{
    const QString &path = m_path;
    RequireHistorySize(RequireRegularFile(m_handle, path), path);
    constexpr qsizetype PieceSize = 64 * 1024;
    QByteArray piece(PieceSize, Qt::Uninitialized);
    // How many leading bytes of the file have matched known so far; nothing is copied while they
    // agree.
    qsizetype same = 0;
    for (;;) {
        const qsizetype count = ReadPiece(m_handle, piece.data(), piece.size(), path);
        if (count == 0) {
            if (same == known.size())
                return std::nullopt;
            return known.first(same).toByteArray(); // it was cut short
        }
        const QByteArrayView read(piece.constData(), count);
        // A piece reaching past the end of known does not match either, so a file that has grown
        // lands in the copy below: the matched part, this piece, then the rest.
        if (known.sliced(same).startsWith(read)) {
            same += count;
            continue;
        }
        QByteArray bytes = known.first(same).toByteArray();
        bytes += read;
        for (qsizetype more = 0; (more = ReadPiece(m_handle, piece.data(), piece.size(), path));) {
            bytes += QByteArrayView(piece.constData(), more);
            RequireHistorySize(bytes.size(), path); // it grew meanwhile
        }
        return bytes;
    }
}

} // namespace history
