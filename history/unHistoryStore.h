#pragma once

#include "unHistoryLines.h"

#include <QString>

#include <chrono>

// The history file: the only part of the history that touches the file system. Every call
// waits for what it does; failures throw toolkit::EFailure naming the file and the reason.
class THistoryStore final
{
public:
    // Follows a symbolic link to its target. A folder does not count: the program starts as
    // with no history, and a save then reports the folder. Anything else at the path counts,
    // so a pipe, a device or a link that may not be followed is reported by Load rather than
    // silently ignored.
    static bool Exists(const QString &fileName);
    // The file's lines. Keeps nothing, so it may run on any thread.
    static history::THistoryLines Read(const QString &fileName);
    // As Read; a file that fails is never replaced by this store afterwards.
    history::THistoryLines Load(const QString &fileName);
    // Remembers a failure of Read elsewhere as Load would have.
    void Refuse(const QString &fileName);

    // Rewrites the whole file, atomically: the old file stays whole if anything fails. Another
    // copy of the program may have saved to it since it was read, so the file is read again,
    // under a lock, and keeps its lines as they are; the lines it lacks are added. The merged
    // lines, in the encoding the file is then in. The file keeps its encoding, permission bits
    // and, where we may, its group; a new file gets the usual mode for new files. Windows has
    // neither bits nor group: there it keeps its hidden and like marks, and permissions of its
    // own where it has them rather than its folder's.
    // A file we may not write or read is never replaced. First removes what saves that were
    // killed part way left behind: our own temporary files beside the target named as it plus
    // ".saving-" and six random characters, untouched for LeftoverAge.
    history::THistoryLines Save(const QString &fileName, const history::THistoryLines &lines) const;

    // No save writes to its temporary file for anywhere near this long, so a save by another
    // copy of the program in the same folder is never disturbed.
    static constexpr std::chrono::minutes LeftoverAge{10};
    // How long a save waits for another copy's save to end; far longer than any save takes.
    // A program that keeps the file locked beyond it makes the save fail, not the box hang.
    static constexpr std::chrono::seconds LockPatience{10};

private:
    QString m_unreadableFile; // absolute path of a history that failed to load
};
