#include "unHistoryFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qt_windows.h>

#include <aclapi.h>

// Older headers lack the flags that Windows 10 renames take.
#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#endif
#ifndef FILE_RENAME_FLAG_POSIX_SEMANTICS
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif

namespace history {

namespace {

// FileRenameInfoEx, which older headers lack too.
constexpr auto RenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);

// ReadFile and WriteFile count in a DWORD.
constexpr qsizetype MostAtOnce = qsizetype(1) << 30;

// Locks on Windows keep everyone else from the bytes they cover: a lock on the content would
// make another copy's load fail while this one saves. One byte far past the end of any
// history keeps out the other saves alone.
constexpr quint64 LockOffset = quint64(1) << 62;

std::wstring NativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

HANDLE Native(TNativeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

TNativeHandle Neutral(HANDLE handle)
{
    return reinterpret_cast<TNativeHandle>(handle);
}

QString Reason(DWORD error = ::GetLastError())
{
    return qt_error_string(int(error));
}

toolkit::EFailure Failed(const QString &path, DWORD error = ::GetLastError())
{
    return FileFailure(u"write", path, Reason(error));
}

// Others may read, write and replace the file while it is open, as on other systems; copies
// of the program keep order among themselves with the lock.
HANDLE OpenFile(const QString &path, DWORD access, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL, SECURITY_ATTRIBUTES *security = nullptr)
{
    return ::CreateFileW(NativePath(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security,
                         disposition, flags, nullptr);
}

OVERLAPPED LockPlace()
{
    OVERLAPPED place{};
    place.Offset = DWORD(LockOffset & 0xFFFFFFFF);
    place.OffsetHigh = DWORD(LockOffset >> 32);
    return place;
}

// The system frees the locks of a closed file when it gets to it: another copy waiting for
// the lock waits no longer than it must.
void Unlock(TNativeHandle &handle)
{
    if (handle == NoHandle)
        return;
    OVERLAPPED place = LockPlace();
    ::UnlockFileEx(Native(handle), 0, 1, 0, &place);
    Close(handle);
}

class THandle final
{
    Q_DISABLE_COPY_MOVE(THandle)

public:
    explicit THandle(HANDLE handle) : m_handle(Neutral(handle)) {}
    ~THandle() { Close(m_handle); }

    HANDLE Get() const { return Native(m_handle); }
    bool IsOpen() const { return m_handle != NoHandle; }

private:
    TNativeHandle m_handle;
};

TFileId IdOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return {info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The file at path now, links followed; nothing when none can be told.
std::optional<TFileId> IdAt(const QString &path)
{
    const THandle file(
        OpenFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.IsOpen() || !::GetFileInformationByHandle(file.Get(), &info))
        return std::nullopt;
    return IdOf(info);
}

enum class TKind
{
    Nothing,
    File,
    Folder,
    Other
};

// A file opened for its attributes alone is neither read nor written: a device stays as it
// was. One that cannot be opened so counts as a file, which a load then reports.
TKind KindOf(const QString &path)
{
    const DWORD attributes = ::GetFileAttributesW(NativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TKind::Nothing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TKind::Folder;
    const THandle file(OpenFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
    return !file.IsOpen() || ::GetFileType(file.Get()) == FILE_TYPE_DISK ? TKind::File
                                                                         : TKind::Other;
}

QByteArray ReadWhole(HANDLE file, const QString &path)
{
    const qint64 size = RequireRegularFile(Neutral(file), path);
    RequireHistorySize(size, path);
    // A byte more than it holds, so the read that finds its end needs no more room.
    QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) { // it grew meanwhile
            RequireHistorySize(filled, path);
            bytes.resize(qMin(bytes.size() * 2, qsizetype(MostHistoryBytes) + 1));
        }
        DWORD count = 0;
        const auto wanted = DWORD(std::min(bytes.size() - filled, MostAtOnce));
        if (!::ReadFile(file, bytes.data() + filled, wanted, &count, nullptr))
            throw FileFailure(u"read", path, Reason());
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

// The old file's security descriptor where the user gave it permissions of its own rather
// than the folder's: the new file is given them before a byte is written. Otherwise the new
// file takes the folder's, as the old one did. A file system without permissions has none to
// keep. Windows has no permission bits or group to copy.
class TKeptSecurity final
{
    Q_DISABLE_COPY_MOVE(TKeptSecurity)

public:
    explicit TKeptSecurity(HANDLE old)
    {
        PACL permissions = nullptr;
        if (::GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &permissions, nullptr, &m_descriptor) != ERROR_SUCCESS) {
            m_descriptor = nullptr;
            return;
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (::GetSecurityDescriptorControl(m_descriptor, &control, &revision) &&
            (control & SE_DACL_PROTECTED)) {
            m_attributes = {sizeof m_attributes, m_descriptor, FALSE};
        }
    }
    ~TKeptSecurity()
    {
        if (m_descriptor)
            ::LocalFree(m_descriptor);
    }

    SECURITY_ATTRIBUTES *Attributes() { return m_attributes.nLength ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// By the file's own handle, so the history is replaced while others, the locked handle among
// them, still have the old file open.
bool RenameOver(HANDLE file, const QString &target)
{
    const std::wstring name = NativePath(target);
    const auto nameBytes = DWORD(name.size() * sizeof(wchar_t));
    constexpr std::size_t NameAt = offsetof(FILE_RENAME_INFO, FileName);
    // Zeroed: no root folder, and the name ends in a null.
    std::vector<std::byte> info(NameAt + nameBytes + sizeof(wchar_t));
    const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    // Where older headers have a lone ReplaceIfExists, with room before the next field.
    static_assert(offsetof(FILE_RENAME_INFO, RootDirectory) >= sizeof flags);
    std::memcpy(info.data(), &flags, sizeof flags);
    std::memcpy(info.data() + offsetof(FILE_RENAME_INFO, FileNameLength), &nameBytes,
                sizeof nameBytes);
    std::memcpy(info.data() + NameAt, name.data(), nameBytes);
    return ::SetFileInformationByHandle(file, RenameInfoEx, info.data(), DWORD(info.size())) !=
           FALSE;
}

} // namespace

bool Close(TNativeHandle &handle)
{
    const TNativeHandle closing = std::exchange(handle, NoHandle);
    return closing == NoHandle || ::CloseHandle(Native(closing));
}

// Links and junctions are followed as the system follows them. Windows has no sticky folders
// whose rule for links would refuse one, and a junction leads only to a folder, which a save
// reports. Shortcuts are files of their own.
TResolved Resolve(const QString &fileName)
{
    constexpr int MostLinks = 63; // as many as the system follows in one path
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    QString path = absolute;
    for (int depth = 0; depth < MostLinks; ++depth) {
        const QFileInfo link(path);
        if (!link.isSymbolicLink() && !link.isJunction())
            return {absolute, path, {}};
        const QString target = link.isJunction() ? link.junctionTarget() : link.symLinkTarget();
        if (target.isEmpty())
            return {absolute, path, Reason(ERROR_CANT_RESOLVE_FILENAME)};
        path = target;
    }
    return {absolute, path, Reason(ERROR_CANT_RESOLVE_FILENAME)};
}

bool IsThereAndNoFolder(const QString &path)
{
    const TKind kind = KindOf(path);
    return kind == TKind::File || kind == TKind::Other;
}

QString NotAFile(const QString &path)
{
    switch (KindOf(path)) {
    case TKind::Folder:
        return QStringLiteral("it is a folder");
    case TKind::Other:
        return QStringLiteral("not a regular file");
    case TKind::Nothing:
    case TKind::File:
        break;
    }
    return {};
}

qint64 RequireRegularFile(TNativeHandle handle, const QString &path)
{
    if (::GetFileType(Native(handle)) != FILE_TYPE_DISK)
        throw FileFailure(u"open", path, QStringLiteral("not a regular file"));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(handle), &size))
        throw FileFailure(u"read", path, Reason());
    return size.QuadPart;
}

qsizetype ReadPiece(TNativeHandle handle, char *into, qsizetype size, const QString &path)
{
    DWORD count = 0;
    if (!::ReadFile(Native(handle), into, DWORD(std::min(size, MostAtOnce)), &count, nullptr))
        throw FileFailure(u"read", path, Reason());
    return count;
}

QByteArray ReadHistory(const TResolved &resolved)
{
    const QString &path = resolved.path;
    const QString &target = resolved.target;
    const THandle file(OpenFile(target, GENERIC_READ, OPEN_EXISTING));
    if (!file.IsOpen())
        throw FileFailure(u"open", path, Reason());
    return ReadWhole(file.Get(), path);
}

// Files here have no owner id to compare with ours; and one named as our temporaries and
// untouched that long is a killed save's, whoever made it.
bool IsOurs(const QFileInfo &)
{
    return true;
}

// Windows lets a program flush a file but not a folder's entries. The file system journals
// the rename; the fallback rename is written through.
void SyncFolder(const QString &) {}

bool THistoryFile::Open()
{
    const QString &path = m_path;
    // For writing too: a file we may not write is not ours to replace, and one marked
    // read-only cannot be opened so.
    m_handle = Neutral(OpenFile(m_target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    m_created = false;
    if (m_handle == NoHandle) {
        const DWORD missing = ::GetLastError();
        if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND)
            throw FileFailure(u"open", path, Reason(missing));
        m_handle = Neutral(OpenFile(m_target, GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
        m_created = m_handle != NoHandle;
        if (!m_created) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS)
                throw FileFailure(u"create", path, Reason(error));
            return false; // made by another copy meanwhile: open that
        }
    }
    // A device put there meanwhile: reading it could block or never end.
    if (::GetFileType(Native(m_handle)) != FILE_TYPE_DISK)
        throw FileFailure(u"open", path, QStringLiteral("not a regular file"));
    return true;
}

THistoryFile::TLocking THistoryFile::TryLock()
{
    OVERLAPPED place = LockPlace();
    if (::LockFileEx(Native(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                     &place)) {
        return TLocking::Locked;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? TLocking::Busy : TLocking::Unsupported;
}

bool THistoryFile::StillThere()
{
    const QString &path = m_path;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Native(m_handle), &info))
        throw FileFailure(u"read", path, Reason());
    m_id = IdOf(info);
    return IdAt(m_target) == m_id;
}

void THistoryFile::Release()
{
    if (m_created && IdAt(m_target) == m_id)
        ::DeleteFileW(NativePath(m_target).c_str());
    m_created = false;
    Unlock(m_handle);
}

// Keeps the old file's hidden, system, unindexed and encrypted marks; read-only ones are
// never replaced.
bool TSavingFile::Create(bool lastTry)
{
    const QString &path = m_current.m_path;
    constexpr DWORD KeptMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ENCRYPTED;
    const HANDLE old = Native(m_current.m_handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(old, &info))
        throw Failed(path);
    const DWORD marks = info.dwFileAttributes & KeptMarks;
    TKeptSecurity security(old);
    m_handle = Neutral(OpenFile(m_name, GENERIC_WRITE | DELETE, CREATE_NEW,
                                marks ? marks : FILE_ATTRIBUTE_NORMAL, security.Attributes()));
    if (m_handle != NoHandle)
        return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS || lastTry)
        throw FileFailure(u"create", path, Reason(error));
    return false;
}

void TSavingFile::Write(std::initializer_list<QByteArrayView> pieces)
{
    const QString &path = m_current.m_path;
    const HANDLE file = Native(m_handle);
    for (const QByteArrayView bytes : pieces) {
        for (qsizetype written = 0; written < bytes.size();) {
            DWORD count = 0;
            const auto wanted = DWORD(std::min(bytes.size() - written, MostAtOnce));
            if (!::WriteFile(file, bytes.data() + written, wanted, &count, nullptr))
                throw Failed(path);
            if (count == 0)
                throw Failed(path, ERROR_WRITE_FAULT);
            written += count;
        }
    }
    // On disk, not only in the cache, before the rename makes it the history.
    if (!::FlushFileBuffers(file))
        throw Failed(path);
}

void TSavingFile::Replace()
{
    const QString &path = m_current.m_path;
    if (!RenameOver(Native(m_handle), m_current.m_target)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
            error != ERROR_INVALID_FUNCTION) {
            throw Failed(path, error);
        }
        // Older systems and file systems without such renames (FAT, some network shares)
        // replace no file that is open, ours included. So the lock goes first, and a copy
        // that saves in this moment sees its addresses replaced by ours until it saves again.
        Close(m_handle);
        Unlock(m_current.m_handle);
        if (!::MoveFileExW(NativePath(m_name).c_str(), NativePath(m_current.m_target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            throw Failed(path);
        }
    }
    m_renamed = true;
    m_current.Replaced();
    Close(m_handle);
}

} // namespace history
