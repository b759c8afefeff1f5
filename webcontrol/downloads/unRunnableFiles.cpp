#include "unRunnableFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Types that run code, and every type derived from them: programs and scripts (shell,
// Python, Perl, ...) derive from application/x-executable, AppImages too. A position-
// independent program's content reads as a shared library. Packages count: installing one
// runs its scripts, often with more rights than ours.
constexpr std::array<QStringView, 22> RunnableTypes = {
    u"application/x-executable",
    u"application/x-pie-executable",
    u"application/x-sharedlib",
    u"application/x-shellscript",
    u"application/x-desktop",
    u"application/x-java-archive",
    u"application/x-java-jnlp-file",
    u"application/vnd.appimage",
    u"application/x-iso9660-appimage",
    u"application/x-ms-dos-executable",
    u"application/x-ms-ne-executable",
    u"application/vnd.microsoft.portable-executable",
    u"application/x-msdownload",
    u"application/x-msi",
    u"application/x-ms-shortcut",
    u"application/x-bat",
    u"text/x-msdos-batch",
    u"application/vnd.debian.binary-package",
    u"application/x-rpm",
    u"application/vnd.flatpak",
    u"application/vnd.flatpak.ref",
    u"application/vnd.snap",
};

// Extensions that run code where the MIME database may know no type for them (Windows'
// batch files, scripts, screen savers, shortcuts, ...) or as a second word for those it
// knows. A .js file runs as a script when opened on Windows; so do the installer and
// launcher types its shell opens (app packages, ClickOnce, Internet shortcuts, consoles, help
// files, Excel add-ins, PowerShell modules, Explorer commands).
constexpr std::array<QStringView, 40> RunnableExtensions = {
    u"exe",        u"com",          u"scr",         u"pif",       u"cpl",        u"msi",
    u"msp",        u"bat",          u"cmd",         u"ps1",       u"vbs",        u"vbe",
    u"js",         u"jse",          u"wsf",         u"wsh",       u"hta",        u"lnk",
    u"reg",        u"jar",          u"jnlp",        u"appimage",  u"desktop",    u"sh",
    u"run",        u"deb",          u"rpm",         u"msix",      u"msixbundle", u"appx",
    u"appxbundle", u"appinstaller", u"application", u"appref-ms", u"url",        u"msc",
    u"chm",        u"xll",          u"psm1",        u"scf",
};

bool IsRunnable(const QMimeType &type)
{
    for (QStringView name : RunnableTypes) {
        if (type.inherits(name.toString()))
            return true;
    }
    return false;
}

} // namespace

TRunnableCheck CheckRunnable(const QString &path)
{
    const QMimeDatabase types;
    const QMimeType byContent = types.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    const QMimeType byName = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QFileInfo info(path);

    TRunnableCheck check;
    check.executable = info.isFile() && (info.permissions() & (QFile::ExeOwner | QFile::ExeUser |
                                                               QFile::ExeGroup | QFile::ExeOther));
    const QMimeType named = IsRunnable(byContent) ? byContent
                            : IsRunnable(byName)  ? byName
                                                  : byContent;
    check.type = named.comment();
    check.mimeType = named.name();
    check.runnable = IsRunnable(named) || check.executable;
    if (!check.runnable) {
        const QString extension = info.suffix().toLower();
        for (QStringView runnable : RunnableExtensions) {
            if (extension == runnable) {
                check.runnable = true;
                check.type = QCoreApplication::translate("TRunnableCheck", "%1 file")
                                 .arg(extension.toUpper());
                check.mimeType.clear();
            }
        }
    }
    return check;
}
