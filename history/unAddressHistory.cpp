#include "unAddressHistory.h"

#include "unFailure.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

#ifndef Q_OS_UNIX
#error "The history's file handling is written for POSIX systems"
#endif
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using toolkit::EFailure;

namespace {

constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEMark("\xFF\xFE");
constexpr QByteArrayView Utf16BEMark("\xFE\xFF");

QStringConverter::Encoding ConverterFor(TAddressHistory::TEncoding encoding)
{
    switch (encoding) {
    case TAddressHistory::TEncoding::Latin1:
        return QStringConverter::Latin1;
    case TAddressHistory::TEncoding::Utf8:
        return QStringConverter::Utf8;
    case TAddressHistory::TEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TAddressHistory::TEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TAddressHistory::TEncoding::System:
        break;
    }
    return QStringConverter::System;
}

QByteArrayView MarkFor(TAddressHistory::TEncoding encoding)
{
    switch (encoding) {
    case TAddressHistory::TEncoding::Utf8:
        return Utf8Mark;
    case TAddressHistory::TEncoding::Utf16LE:
        return Utf16LEMark;
    case TAddressHistory::TEncoding::Utf16BE:
        return Utf16BEMark;
    default:
        return {};
    }
}

// The mark has been taken off already: a second one belongs to the first entry. Stateless,
// because a stateful decoder holds back a sequence cut off at the end of the file without
// reporting it: a legacy file ending in "\xE9" would silently lose its last character.
constexpr auto DecodeFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    const qsizetype size = text.size();
    const QChar *chars = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

QString AbsolutePath(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

QByteArray NativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Every failure names the file as given, made absolute, and the reason.
EFailure FileFailure(QStringView action, const QString &path, const QString &reason)
{
    return EFailure(QStringLiteral("Cannot %1 file \"%2\": %3").arg(action, path, reason));
}

bool SameAddress(const QString &item, const QString &address)
{
    // Qt's case-insensitive comparison folds one character at a time, so strings of
    // different lengths never match: the size test only skips work.
    return item.size() == address.size() && item.compare(address, Qt::CaseInsensitive) == 0;
}

qsizetype Find(const QStringList &items, const QString &address)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (SameAddress(items.at(i), address))
            return i;
    }
    return -1;
}

// The file's lines as they are, then each of ours the file lacks, found as IndexOf finds it.
QStringList Merged(QStringList lines, const QStringList &ours)
{
    // Mostly the file is what we read or saved last, and ours adds an address or two to it:
    // only those are looked up.
    const qsizetype kept =
        std::mismatch(lines.cbegin(), lines.cend(), ours.cbegin(), ours.cend()).second -
        ours.cbegin();
    constexpr qsizetype FewAddresses = 16;
    if (ours.size() - kept <= FewAddresses) {
        for (qsizetype i = kept; i < ours.size(); ++i) {
            if (Find(lines, ours.at(i)) < 0)
                lines.append(ours.at(i));
        }
        return lines;
    }
    // Many, after another copy rewrote the file: one pass over it, not one for each address.
    QMultiHash<QString, qsizetype> byFolded;
    byFolded.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        byFolded.insert(lines.at(i).toCaseFolded(), i);
    for (qsizetype i = kept; i < ours.size(); ++i) {
        const QString &address = ours.at(i);
        const QString folded = address.toCaseFolded();
        const auto [first, last] = byFolded.equal_range(folded);
        if (std::none_of(first, last,
                         [&](qsizetype at) { return SameAddress(lines.at(at), address); })) {
            byFolded.insert(folded, lines.size());
            lines.append(address);
        }
    }
    return lines;
}

// Where merged only adds lines to items, keeping all of them in their order: the runs of
// added lines, as (first row, count) in merged. Nothing when items are not all kept so.
std::optional<QList<std::pair<qsizetype, qsizetype>>> AddedRuns(const QStringList &items,
                                                                const QStringList &merged)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype next = 0;
    for (qsizetype row = 0; row < merged.size(); ++row) {
        if (next < items.size() && merged.at(row) == items.at(next)) {
            ++next;
        } else if (!runs.isEmpty() && runs.last().first + runs.last().second == row) {
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    if (next < items.size())
        return std::nullopt;
    return runs;
}

using TStatus = struct stat;

struct TResolved
{
    QString path;    // what a load reads and a save replaces
    QString refusal; // why a link on the way may not be followed; empty when all may
};

// The system's rule for links in sticky folders everyone may write to (protected_symlinks),
// applied whether or not the system enforces it: there a link counts only when we or the
// folder's owner made it, or anyone could make a save overwrite any file of ours.
bool MayFollow(const QString &link, uid_t linkOwner)
{
    TStatus folder{};
    if (::stat(NativePath(QFileInfo(link).absolutePath()).constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkOwner == ::geteuid() || linkOwner == folder.st_uid;
}

// The file a save really replaces: a symbolic link stays and its target is rewritten.
TResolved Resolve(const QString &fileName)
{
    constexpr int MostLinks = 40; // as many as the system follows in one path
    QString path = AbsolutePath(fileName);
    for (int depth = 0; depth < MostLinks; ++depth) {
        TStatus link{};
        if (::lstat(NativePath(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return {path, {}};
        if (!MayFollow(path, link.st_uid)) {
            return {path, QStringLiteral("it is a symbolic link another user made in a folder "
                                         "everyone may write to")};
        }
        const QString target = QFileInfo(path).symLinkTarget();
        if (target.isEmpty())
            return {path, qt_error_string(errno)};
        path = target;
    }
    return {path, qt_error_string(ELOOP)};
}

// Opening a pipe or a device would block or never end; a folder cannot be read. Empty when
// a regular file or nothing is there.
QString NotAFile(const QString &path)
{
    TStatus status{};
    if (::lstat(NativePath(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder")
                                   : QStringLiteral("not a regular file");
}

class THandle final
{
    Q_DISABLE_COPY_MOVE(THandle)

public:
    explicit THandle(int handle = -1) : m_handle(handle) {}
    ~THandle() { Close(); }

    int Get() const { return m_handle; }
    bool IsOpen() const { return m_handle >= 0; }
    // Keeps errno as the call that made handle left it.
    void Reset(int handle)
    {
        const int error = errno;
        Close();
        m_handle = handle;
        errno = error;
    }
    // Closing can be the first to report a failed write, on network file systems.
    bool Close()
    {
        const int handle = std::exchange(m_handle, -1);
        return handle < 0 || ::close(handle) == 0;
    }

private:
    int m_handle;
};

QByteArray ReadWhole(int handle, const QString &path)
{
    TStatus status{};
    if (::fstat(handle, &status) != 0)
        throw FileFailure(u"read", path, qt_error_string(errno));
    if (!S_ISREG(status.st_mode)) {
        throw FileFailure(u"open", path,
                          S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder")
                                                  : QStringLiteral("not a regular file"));
    }
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw FileFailure(u"read", path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileFailure(u"read", path, file.errorString());
    return bytes;
}

// The history file, open and locked against the saves of other copies of the program. The
// lock is on the file itself, so no lock file is ever left in the user's folder. A save
// replaces the file, so one that waited for the lock checks that it still holds the file at
// the path, and otherwise locks the file that is there now. A history not there yet is made
// empty to have something to lock, and removed again when the save fails.
class THistoryFile final
{
    Q_DISABLE_COPY_MOVE(THistoryFile)

public:
    THistoryFile(const QString &target, const QString &path) : m_target(NativePath(target))
    {
        try {
            const QDeadlineTimer patience(TAddressHistory::LockPatience);
            for (;;) {
                if (Open(path)) {
                    Lock(patience, path);
                    if (StillThere(path))
                        return;
                }
                Release();
                if (patience.hasExpired())
                    throw FileFailure(u"save", path, QStringLiteral("it keeps changing"));
            }
        } catch (...) {
            Release();
            throw;
        }
    }
    ~THistoryFile() { Release(); }

    int Handle() const { return m_handle.Get(); }
    bool Created() const { return m_created; }
    const TStatus &Status() const { return m_status; }
    // It has been replaced by the save: nothing to remove.
    void Replaced() { m_created = false; }

private:
    bool Open(const QString &path)
    {
        // For writing too: a file we may not write is not ours to replace, and network file
        // systems lock only files open for writing. Not blocking, in case a pipe was put there.
        m_handle.Reset(::open(m_target.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        m_created = false;
        if (m_handle.IsOpen())
            return true;
        if (errno != ENOENT)
            throw FileFailure(u"open", path, qt_error_string(errno));
        m_handle.Reset(
            ::open(m_target.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        m_created = m_handle.IsOpen();
        if (!m_created && errno != EEXIST)
            throw FileFailure(u"create", path, qt_error_string(errno));
        return m_created; // else made by another copy meanwhile: open that
    }

    void Lock(const QDeadlineTimer &patience, const QString &path)
    {
        std::chrono::milliseconds pause{1};
        while (::flock(m_handle.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            // A file system without locks: saving as before beats never saving.
            if (errno != EWOULDBLOCK)
                return;
            if (patience.hasExpired()) {
                throw FileFailure(u"save", path, QStringLiteral("another program keeps it locked"));
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }

    bool StillThere(const QString &path)
    {
        if (::fstat(m_handle.Get(), &m_status) != 0)
            throw FileFailure(u"read", path, qt_error_string(errno));
        TStatus now{};
        return ::lstat(m_target.constData(), &now) == 0 && now.st_dev == m_status.st_dev &&
               now.st_ino == m_status.st_ino;
    }

    void Release()
    {
        TStatus now{};
        if (m_created && ::lstat(m_target.constData(), &now) == 0 &&
            now.st_dev == m_status.st_dev && now.st_ino == m_status.st_ino) {
            ::unlink(m_target.constData());
        }
        m_created = false;
        m_handle.Close(); // and with it the lock
    }

    const QByteArray m_target;
    THandle m_handle;
    bool m_created = false;
    TStatus m_status{};
};

// Our saves' temporary files: the target's name, ".saving-" and six random characters. A
// name of our own, so no file of the user's is ever taken for one.
constexpr QStringView SavingInfix = u".saving-";

bool IsTemporaryOf(QStringView name, QStringView target)
{
    const qsizetype prefix = target.size() + SavingInfix.size();
    if (name.size() != prefix + 6 || !name.startsWith(target) ||
        name.sliced(target.size(), SavingInfix.size()) != SavingInfix) {
        return false;
    }
    for (const QChar c : name.last(6)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
              u == u'-' || u == u'_')) {
            return false;
        }
    }
    return true;
}

// A save that was killed part way leaves its temporary file behind. Best effort: what cannot
// be removed now is tried again next time. Only ours: in a shared folder a file of that name
// may be another user's.
void RemoveLeftovers(const QFileInfo &target)
{
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(
        -std::chrono::seconds(TAddressHistory::LeftoverAge).count());
    QDirIterator entries(target.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (IsTemporaryOf(entry.fileName(), target.fileName()) && entry.ownerId() == ::geteuid() &&
            entry.lastModified() < staleBefore)
            QFile::remove(entry.filePath());
    }
}

// Made private to us, then given the old file's group and mode before a byte is written.
// Written unbuffered: a buffered file can lose the error of a short write (a full disk) and
// report success for a cut-off file.
class TSavingFile final
{
    Q_DISABLE_COPY_MOVE(TSavingFile)

public:
    TSavingFile(const QString &target, const QString &path)
    {
        static constexpr char Letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && !m_handle.IsOpen(); ++attempt) {
            QString name = target + SavingInfix;
            for (int i = 0; i < 6; ++i)
                name += QChar::fromLatin1(
                    Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)]);
            m_name = NativePath(name);
            m_handle.Reset(::open(m_name.constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!m_handle.IsOpen() && errno != EEXIST)
                throw FileFailure(u"create", path, qt_error_string(errno));
        }
        if (!m_handle.IsOpen())
            throw FileFailure(u"create", path, qt_error_string(EEXIST));
    }
    ~TSavingFile()
    {
        m_handle.Close();
        if (!m_renamed)
            ::unlink(m_name.constData());
    }

    void Write(const QByteArray &bytes, const TStatus &old, const QString &path)
    {
        // Our group where the old one is not ours to give; a failed save is no better.
        if (::fchown(m_handle.Get(), uid_t(-1), old.st_gid) != 0 && errno != EPERM)
            throw Failed(path);
        if (::fchmod(m_handle.Get(), old.st_mode & 07777) != 0)
            throw Failed(path);
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t count = ::write(m_handle.Get(), bytes.constData() + written,
                                          size_t(bytes.size() - written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                throw Failed(path);
            written += count;
        }
        // On disk, not only in the page cache, before the rename makes it the history.
        if (::fsync(m_handle.Get()) != 0 || !m_handle.Close())
            throw Failed(path);
    }

    void RenameTo(const QByteArray &target, const QString &path)
    {
        if (::rename(m_name.constData(), target.constData()) != 0)
            throw Failed(path);
        m_renamed = true;
    }

private:
    static EFailure Failed(const QString &path)
    {
        return FileFailure(u"write", path, qt_error_string(errno));
    }

    QByteArray m_name;
    THandle m_handle;
    bool m_renamed = false;
};

void SyncFolder(const QString &folder)
{
    const THandle handle(
        ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.IsOpen())
        ::fsync(handle.Get());
}

// Written whole beside the target, then renamed over it: a kill, a crash or a full disk at
// any moment leaves either the old file or the new one. A hard link to the old file keeps
// the old content: the rename cannot help but make the history a file of its own.
TAddressHistory::TDecoded SaveMerged(const QString &target, const QString &path,
                                     const QStringList &ours, TAddressHistory::TEncoding encoding)
{
    THistoryFile current(target, path);
    TAddressHistory::TDecoded merged{ours, encoding};
    if (!current.Created()) {
        const QByteArray bytes = ReadWhole(current.Handle(), path);
        TAddressHistory::TDecoded onDisk = TAddressHistory::Decode(bytes);
        // Whoever wrote the file last chose its encoding; an empty file tells none.
        if (!bytes.isEmpty())
            merged.encoding = onDisk.encoding;
        merged.lines = Merged(std::move(onDisk.lines), ours);
    }
    TSavingFile file(target, path);
    file.Write(TAddressHistory::Encode(merged.lines, merged.encoding), current.Status(), path);
    file.RenameTo(NativePath(target), path);
    current.Replaced();
    SyncFolder(QFileInfo(target).absolutePath());
    return merged;
}

} // namespace

TAddressHistory::TAddressHistory(QObject *parent) : QAbstractListModel(parent) {}

bool TAddressHistory::FileExists(const QString &fileName)
{
    const TResolved target = Resolve(fileName);
    if (!target.refusal.isEmpty())
        return true; // there, but loading it reports why it may not be read
    TStatus status{};
    return ::stat(NativePath(target.path).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

TAddressHistory::TDecoded TAddressHistory::Decode(QByteArrayView bytes)
{
    TDecoded result;
    QByteArrayView body = bytes;
    if (bytes.startsWith(Utf8Mark))
        result.encoding = TEncoding::Utf8;
    else if (bytes.startsWith(Utf16LEMark))
        result.encoding = TEncoding::Utf16LE;
    else if (bytes.startsWith(Utf16BEMark))
        result.encoding = TEncoding::Utf16BE;
    body = body.sliced(MarkFor(result.encoding).size());

    QStringDecoder decoder(ConverterFor(result.encoding), DecodeFlags);
    QString text = decoder.decode(body);
    if (result.encoding == TEncoding::System && decoder.hasError()) {
        // Not in the system encoding: most likely an older single-byte code page. Keep
        // the bytes exactly rather than turning them into replacement characters.
        result.encoding = TEncoding::Latin1;
        text = QStringDecoder(QStringConverter::Latin1, DecodeFlags).decode(body);
    }
    result.lines = SplitLines(text);
    return result;
}

QByteArray TAddressHistory::Encode(const QStringList &lines, TEncoding encoding)
{
    // A few thousand characters at a time: one text of the whole list, twice the file's size
    // again, made saving a long history several times slower. Pieces end at a line end, so
    // the encoder carries nothing from one piece to the next and the bytes are the same.
    constexpr qsizetype PieceSize = 16 * 1024;
    QStringEncoder encoder(ConverterFor(encoding));
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size() + 2;
    const QByteArrayView mark = MarkFor(encoding);
    QByteArray bytes;
    bytes.reserve(mark.size() + encoder.requiredSpace(length));
    bytes += mark;
    QString piece;
    piece.reserve(PieceSize);
    for (const QString &line : lines) {
        piece += line;
        piece += u"\r\n";
        if (piece.size() >= PieceSize) {
            bytes += encoder.encode(piece);
            piece.resize(0); // keeps the buffer
        }
    }
    bytes += encoder.encode(piece);
    return bytes;
}

void TAddressHistory::LoadFromFile(const QString &fileName)
{
    const QString path = AbsolutePath(fileName);
    try {
        const TResolved target = Resolve(fileName);
        if (!target.refusal.isEmpty())
            throw FileFailure(u"open", path, target.refusal);
        if (const QString notAFile = NotAFile(target.path); !notAFile.isEmpty())
            throw FileFailure(u"open", path, notAFile);
        const THandle file(::open(NativePath(target.path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.IsOpen())
            throw FileFailure(u"open", path, qt_error_string(errno));
        TDecoded decoded = Decode(ReadWhole(file.Get(), path));
        beginResetModel();
        m_items = std::move(decoded.lines);
        m_encoding = decoded.encoding;
        endResetModel();
    } catch (...) {
        // Replacing a file we could not read would silently discard every entry it holds.
        m_unreadableFile = path;
        throw;
    }
}

int TAddressHistory::IndexOf(const QString &address) const
{
    return int(Find(m_items, address));
}

void TAddressHistory::Add(const QString &address)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(address);
    endInsertRows();
}

void TAddressHistory::SaveToFile(const QString &fileName)
{
    const QString path = AbsolutePath(fileName);
    if (!m_unreadableFile.isEmpty() && m_unreadableFile == path) {
        throw EFailure(QStringLiteral("The history file \"%1\" could not be read at start and "
                                      "was left untouched.")
                           .arg(path));
    }
    const TResolved target = Resolve(fileName);
    if (!target.refusal.isEmpty())
        throw FileFailure(u"open", path, target.refusal);
    if (const QString notAFile = NotAFile(target.path); !notAFile.isEmpty())
        throw FileFailure(u"create", path, notAFile);
    RemoveLeftovers(QFileInfo(target.path));
    TDecoded saved = SaveMerged(target.path, path, m_items, m_encoding);
    m_encoding = saved.encoding;
    TakeLines(std::move(saved.lines));
}

// The box keeps its current row and text when the other copy's entries arrive as inserted
// rows; a reset would clear them, so it is kept for lines the file reordered or refolded.
void TAddressHistory::TakeLines(QStringList lines)
{
    constexpr qsizetype MostRuns = 64; // each moves every row after it
    const auto runs = AddedRuns(m_items, lines);
    if (!runs || runs->size() > MostRuns) {
        beginResetModel();
        m_items = std::move(lines);
        endResetModel();
        return;
    }
    for (const auto &[row, count] : *runs) {
        beginInsertRows({}, int(row), int(row + count - 1));
        m_items.insert(row, count, QString());
        std::copy_n(lines.cbegin() + row, count, m_items.begin() + row);
        endInsertRows();
    }
}

int TAddressHistory::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TAddressHistory::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_items.at(index.row());
    return {};
}
