#pragma once

#include "unFailure.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <initializer_list>
#include <optional>

class QDeadlineTimer;
class QFileInfo;

// The address history's dealings with the file system, which differ from one system to the
// next: unHistoryFile_posix.cpp or unHistoryFile_windows.cpp holds the system's side, this
// module what they share. For the history alone.
namespace history {

// Every failure names the file as given, made absolute, and the reason.
toolkit::EFailure FileFailure(QStringView action, const QString &path, const QString &reason);

struct TResolved
{
    QString path;    // the name as given, made absolute: what failures name
    QString target;  // what a load reads and a save replaces
    QString refusal; // why a link on the way may not be followed; empty when all may
};

// Far above any real history: a larger file (a sparse one, say) is refused as unreadable
// rather than read into memory.
constexpr qint64 MostHistoryBytes = qint64(1) << 30;
// Throws, naming path, when bytes is above MostHistoryBytes.
void RequireHistorySize(qint64 bytes, const QString &path);

// The file a save really replaces: a link stays and its target is rewritten.
TResolved Resolve(const QString &fileName);
// Something other than a folder is at path, links followed.
bool IsThereAndNoFolder(const QString &path);
// Opening a pipe or a device would block or never end; a folder cannot be read. Empty when
// a regular file or nothing is there.
QString NotAFile(const QString &path);
// The whole file at the target.
QByteArray ReadHistory(const TResolved &file);
// A save that was killed part way leaves its temporary file behind: removes ours untouched
// for age. Best effort: what cannot be removed now is tried again next time.
void RemoveLeftovers(const QFileInfo &target, std::chrono::seconds age);
// Whether a leftover beside the history is ours to remove.
bool IsOurs(const QFileInfo &leftover);
// The rename made lasting: the folder's entries on disk, not only in memory.
void SyncFolder(const QString &folder);

// A descriptor or a handle, as the system names an open file; both use -1 for none.
using TNativeHandle = qintptr;
constexpr TNativeHandle NoHandle = -1;
// Leaves handle at NoHandle; false when closing reports a failure.
bool Close(TNativeHandle &handle);
// Throws unless handle is open on a regular file; its size in bytes.
qint64 RequireRegularFile(TNativeHandle handle, const QString &path);
// At most size bytes into into, from where the file is; 0 at its end.
qsizetype ReadPiece(TNativeHandle handle, char *into, qsizetype size, const QString &path);

// One file whatever name it goes by: device and inode, or volume and file index.
struct TFileId
{
    quint64 device = 0;
    quint64 index = 0;

    friend bool operator==(const TFileId &, const TFileId &) = default;
};

// The history file, open and locked against the saves of other copies of the program. The
// lock is on the file itself, so no lock file is ever left in the user's folder. A save
// replaces the file, so one that waited for the lock checks that it still holds the file at
// the path, and otherwise locks the file that is there now. A history not there yet is made
// empty to have something to lock, and removed again when the save fails.
class THistoryFile final
{
    Q_DISABLE_COPY_MOVE(THistoryFile)

public:
    // Waits as long as patience for another copy's save to end.
    THistoryFile(const TResolved &file, std::chrono::milliseconds patience);
    ~THistoryFile() { Release(); }

    bool Created() const { return m_created; }
    // The whole file, or nothing when it holds exactly known: compared a piece at a time, so
    // that saving a file nobody changed since it was read needs no second copy of it.
    std::optional<QByteArray> ReadUnlessSame(QByteArrayView known) const;
    // It has been replaced by the save: nothing to remove.
    void Replaced() { m_created = false; }

private:
    friend class TSavingFile;

    enum class TLocking
    {
        Locked,
        Busy,
        Unsupported
    };

    // False when another copy made the file meanwhile: then that one is opened.
    bool Open();
    void Lock(const QDeadlineTimer &patience);
    TLocking TryLock();
    bool StillThere();
    void Release();

    const QString m_path;
    const QString m_target;
    TNativeHandle m_handle = NoHandle;
    TFileId m_id;
    bool m_created = false;
};

// The file a save writes whole beside the history before it takes the history's place, named
// as the history, ".saving-" and six random characters. Before a byte is written it is made
// to keep what the history it replaces keeps from one save to the next.
class TSavingFile final
{
    Q_DISABLE_COPY_MOVE(TSavingFile)

public:
    explicit TSavingFile(THistoryFile &current);
    ~TSavingFile();

    // The pieces one after the other.
    void Write(std::initializer_list<QByteArrayView> pieces);
    // In one step: the old file stays whole if this fails.
    void Replace();

private:
    // False when the name is taken; on the last try that is a failure too.
    bool Create(bool lastTry);

    THistoryFile &m_current;
    QString m_name;
    TNativeHandle m_handle = NoHandle;
    bool m_renamed = false;
};

} // namespace history
