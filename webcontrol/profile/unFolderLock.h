#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

QT_BEGIN_NAMESPACE
class QLockFile;
QT_END_NAMESPACE

// Keeps a profile folder to one copy of the program for as long as it lives, through a lock
// file in it, taken at once or not at all. On POSIX systems the lock is the file's own
// (flock): the system lets go of it when the process ends, a crash included, and taking it
// writes nothing to the disk, where QLockFile waits for its file to be flushed before the
// engine can start. QLockFile holds that same lock on its file and reads who holds it from
// the file, which this writes as it does, so copies of earlier versions and this one see each
// other. Elsewhere QLockFile, whose lock of a copy that crashed is taken over.
class TFolderLock final
{
    Q_DISABLE_COPY_MOVE(TFolderLock)

public:
    explicit TFolderLock(const QString &fileName);
    ~TFolderLock();

    // Another copy holds it. A lock that could not be tried at all (a folder that cannot be
    // written) is not busy: nobody else can keep anything there either.
    bool Busy() const { return m_busy; }

private:
#ifdef Q_OS_WIN
    std::unique_ptr<QLockFile> m_lock;
#else
    int m_descriptor = -1;
#endif
    bool m_busy = false;
};
