#include "unFolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QLockFile>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

TFolderLock::TFolderLock(const QString &fileName) : m_lock(std::make_unique<QLockFile>(fileName))
{
    m_lock->setStaleLockTime(0);
    m_busy = !m_lock->tryLock(0) && m_lock->error() == QLockFile::LockFailedError;
}

TFolderLock::~TFolderLock() = default;

#else

TFolderLock::TFolderLock(const QString &fileName)
{
    // The file stays when the lock goes: removing it would let two copies lock two files of
    // one name.
    const QByteArray name = QFile::encodeName(fileName);
    m_descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_descriptor < 0)
        return;
    if (::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0) {
        // Who holds it, as QLockFile writes it, so that earlier versions tell a lock whose
        // holder has gone from a live one; nothing else reads it.
        const QByteArray holder =
            QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
            QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) +
            "\n\n";
        if (::ftruncate(m_descriptor, 0) == 0)
            (void)!::write(m_descriptor, holder.constData(), size_t(holder.size()));
        return;
    }
    m_busy = errno == EWOULDBLOCK;
    ::close(m_descriptor);
    m_descriptor = -1;
}

TFolderLock::~TFolderLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

#endif
