#pragma once

// Files and folders of the tests: whole files read and written at once, and a home of the
// tests' own.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace testfiles {

// Empty if the file cannot be read.
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

[[nodiscard]] inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// HOME and XDG_CONFIG_HOME in a temporary folder, set before the engine starts, so that what
// the program keeps in the person's folders, downloads above all, lands there.
class TTemporaryHome final
{
public:
    [[nodiscard]] bool Enter()
    {
        if (!m_home.isValid())
            return false;
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
        return true;
    }

    QString FilePath(const QString &name) const { return m_home.filePath(name); }

private:
    QTemporaryDir m_home;
};

} // namespace testfiles
