#include "unHistoryFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace history {

namespace {

using TStatus = struct stat;

QByteArray NativePath(const QString &path)
{
    return QFile::encodeName(path);
}

TFileId IdOf(const TStatus &status)
{
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

class THandle final
{
    Q_DISABLE_COPY_MOVE(THandle)

public:
    explicit THandle(int handle) : m_handle(handle) {}
    ~THandle() { Close(m_handle); }

    int Get() const { return int(m_handle); }
    bool IsOpen() const { return m_handle >= 0; }

private:
    TNativeHandle m_handle;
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

// Room for size bytes. A long history is megabytes read at every start: where the system has
// transparent huge pages, the whole 2 MiB pages inside the room are advised to be such, so
// they cost a page fault each rather than one per 4 KiB, dearly so in a virtual machine. Best
// effort: without, it is as usual.
QByteArray RoomFor(qsizetype size)
{
    QByteArray room(size, Qt::Uninitialized);
#ifdef MADV_HUGEPAGE
    constexpr quintptr LargePage = 2 * 1024 * 1024;
    const auto at = quintptr(room.data());
    const quintptr first = (at + LargePage - 1) & ~(LargePage - 1);
    const quintptr end = (at + quintptr(size)) & ~(LargePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#endif
    return room;
}

TStatus RegularFileStatus(int handle, const QString &path)
{
    TStatus status{};
    if (::fstat(handle, &status) != 0)
        throw FileFailure(u"read", path, qt_error_string(errno));
    if (!S_ISREG(status.st_mode)) {
        throw FileFailure(u"open", path,
                          S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder")
                                                  : QStringLiteral("not a regular file"));
    }
    return status;
}

QByteArray ReadWhole(int handle, const QString &path)
{
    const TStatus status = RegularFileStatus(handle, path);
    RequireHistorySize(status.st_size, path);
    // A byte more than it holds, so the read that finds its end needs no more room.
    QByteArray bytes = RoomFor(qsizetype(status.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) { // it grew meanwhile
            RequireHistorySize(filled, path);
            bytes.resize(qMin(bytes.size() * 2, qsizetype(MostHistoryBytes) + 1));
        }
        const qsizetype count =
            ReadPiece(handle, bytes.data() + filled, bytes.size() - filled, path);
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

toolkit::EFailure Failed(const QString &path)
{
    return FileFailure(u"write", path, qt_error_string(errno));
}

} // namespace

// Closing can be the first to report a failed write, on network file systems.
bool Close(TNativeHandle &handle)
{
    const TNativeHandle closing = std::exchange(handle, NoHandle);
    return closing < 0 || ::close(int(closing)) == 0;
}

TResolved Resolve(const QString &fileName)
{
    constexpr int MostLinks = 40; // as many as the system follows in one path
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    QString path = absolute;
    for (int depth = 0; depth < MostLinks; ++depth) {
        TStatus link{};
        if (::lstat(NativePath(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return {absolute, path, {}};
        if (!MayFollow(path, link.st_uid)) {
            return {absolute, path,
                    QStringLiteral("it is a symbolic link another user made in a folder "
                                   "everyone may write to")};
        }
        const QString target = QFileInfo(path).symLinkTarget();
        if (target.isEmpty())
            return {absolute, path, qt_error_string(errno)};
        path = target;
    }
    return {absolute, path, qt_error_string(ELOOP)};
}

bool IsThereAndNoFolder(const QString &path)
{
    TStatus status{};
    return ::stat(NativePath(path).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

QString NotAFile(const QString &path)
{
    TStatus status{};
    if (::lstat(NativePath(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    return S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder")
                                   : QStringLiteral("not a regular file");
}

qint64 RequireRegularFile(TNativeHandle handle, const QString &path)
{
    return RegularFileStatus(int(handle), path).st_size;
}

qsizetype ReadPiece(TNativeHandle handle, char *into, qsizetype size, const QString &path)
{
    for (;;) {
        const ssize_t count = ::read(int(handle), into, size_t(size));
        if (count >= 0)
            return count;
        if (errno != EINTR)
            throw FileFailure(u"read", path, qt_error_string(errno));
    }
}

QByteArray ReadHistory(const TResolved &resolved)
{
    const QString &path = resolved.path;
    const QString &target = resolved.target;
    const THandle file(
        ::open(NativePath(target).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen())
        throw FileFailure(u"open", path, qt_error_string(errno));
    return ReadWhole(file.Get(), path);
}

// Only ours: in a shared folder a file of that name may be another user's.
bool IsOurs(const QFileInfo &leftover)
{
    return leftover.ownerId() == ::geteuid();
}

void SyncFolder(const QString &folder)
{
    const THandle handle(
        ::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.IsOpen())
        ::fsync(handle.Get());
}

bool THistoryFile::Open()
{
    const QString &path = m_path;
    const QByteArray target = NativePath(m_target);
    // For writing too: a file we may not write is not ours to replace, and network file
    // systems lock only files open for writing. Not blocking, in case a pipe was put there.
    m_handle = ::open(target.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    m_created = false;
    if (m_handle >= 0) {
        // Another user's, even one all may write (left in a shared folder): its mode is not
        // for our history, which is not written there at all, as for a read-only file.
        TStatus status{};
        if (::fstat(int(m_handle), &status) == 0 && status.st_uid == ::geteuid())
            return true;
        Close(m_handle);
        throw FileFailure(u"open", path, qt_error_string(EACCES));
    }
    if (errno != ENOENT)
        throw FileFailure(u"open", path, qt_error_string(errno));
    m_handle = ::open(target.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    m_created = m_handle >= 0;
    if (!m_created && errno != EEXIST)
        throw FileFailure(u"create", path, qt_error_string(errno));
    return m_created; // else made by another copy meanwhile: open that
}

THistoryFile::TLocking THistoryFile::TryLock()
{
    for (;;) {
        if (::flock(int(m_handle), LOCK_EX | LOCK_NB) == 0)
            return TLocking::Locked;
        if (errno != EINTR)
            return errno == EWOULDBLOCK ? TLocking::Busy : TLocking::Unsupported;
    }
}

bool THistoryFile::StillThere()
{
    const QString &path = m_path;
    TStatus status{};
    if (::fstat(int(m_handle), &status) != 0)
        throw FileFailure(u"read", path, qt_error_string(errno));
    m_id = IdOf(status);
    TStatus now{};
    return ::lstat(NativePath(m_target).constData(), &now) == 0 && IdOf(now) == m_id;
}

void THistoryFile::Release()
{
    const QByteArray target = NativePath(m_target);
    TStatus now{};
    if (m_created && ::lstat(target.constData(), &now) == 0 && IdOf(now) == m_id)
        ::unlink(target.constData());
    m_created = false;
    Close(m_handle); // and with it the lock
}

// Made private to us, then given the old file's group and mode (the old file is ours) before
// a byte is written.
// Written unbuffered: a buffered file can lose the error of a short write (a full disk) and
// report success for a cut-off file.
bool TSavingFile::Create(bool lastTry)
{
    const QString &path = m_current.m_path;
    m_handle = ::open(NativePath(m_name).constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_handle >= 0)
        return true;
    if (errno != EEXIST || lastTry)
        throw FileFailure(u"create", path, qt_error_string(errno));
    return false;
}

void TSavingFile::Write(std::initializer_list<QByteArrayView> pieces)
{
    const QString &path = m_current.m_path;
    const int handle = int(m_handle);
    TStatus old{};
    if (::fstat(int(m_current.m_handle), &old) != 0)
        throw Failed(path);
    // Our group where the old one is not ours to give; a failed save is no better.
    if (::fchown(handle, uid_t(-1), old.st_gid) != 0 && errno != EPERM)
        throw Failed(path);
    if (::fchmod(handle, old.st_mode & 07777) != 0)
        throw Failed(path);
    for (const QByteArrayView bytes : pieces) {
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t count =
                ::write(handle, bytes.data() + written, size_t(bytes.size() - written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                throw Failed(path);
            written += count;
        }
    }
    // On disk, not only in the page cache, before the rename makes it the history.
    if (::fsync(handle) != 0 || !Close(m_handle))
        throw Failed(path);
}

void TSavingFile::Replace()
{
    const QString &path = m_current.m_path;
    if (::rename(NativePath(m_name).constData(), NativePath(m_current.m_target).constData()) != 0)
        throw Failed(path);
    m_renamed = true;
    m_current.Replaced();
}

} // namespace history
