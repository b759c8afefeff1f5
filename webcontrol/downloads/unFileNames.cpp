#include "unFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>
#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// What a name keeps free for " (n)", up to " (9999)".
constexpr qsizetype NumberRoom = 7;
// A longer "extension" is none: it is cut like the rest of the name.
constexpr qsizetype MaxExtensionBytes = 32;

// UTF-8 bytes of a code point.
qsizetype Utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

qsizetype Utf8Bytes(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += Utf8Bytes(c.unicode());
        }
    }
    return bytes;
}

// The longest start of the text of at most that many bytes of UTF-8 that ends between two
// whole characters as the person sees them (graphemes), else between two code points.
QString CutToBytes(const QString &text, qsizetype maxBytes)
{
    if (Utf8Bytes(text) <= maxBytes)
        return text;
    qsizetype end = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        if (Utf8Bytes(QStringView(text).first(at)) > maxBytes)
            break;
        end = at;
    }
    if (end == 0) {
        // One character longer than the whole room (a letter with hundreds of marks).
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                                             text.at(i + 1).isLowSurrogate()
                                         ? 2
                                         : 1;
            bytes += Utf8Bytes(QStringView(text).sliced(i, length));
            if (bytes > maxBytes)
                break;
            i += length;
            end = i;
        }
    }
    return text.first(end);
}

// Stem and extension: the extension from the last dot on, ".tar.gz" as one; none for a name
// whose only dot leads.
std::pair<QString, QString> SplitExtension(const QString &name)
{
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && name.first(dot).endsWith(u".tar", Qt::CaseInsensitive) && dot - 4 > 0)
        dot -= 4;
    if (dot <= 0)
        return {name, QString()};
    return {name.first(dot), name.sliced(dot)};
}

bool IsTrimmed(QChar c)
{
    return c == u'.' || c == u' ';
}

QString Trimmed(QString name)
{
    qsizetype start = 0;
    while (start < name.size() && IsTrimmed(name.at(start)))
        ++start;
    qsizetype end = name.size();
    while (end > start && IsTrimmed(name.at(end - 1)))
        --end;
    return name.sliced(start, end - start);
}

QString TrimmedEnd(QString name)
{
    while (!name.isEmpty() && IsTrimmed(name.back()))
        name.chop(1);
    return name;
}

// The last part of a path, '/' and '\' alike, leaving out empty parts, "." and "..".
QString LastPart(const QString &path)
{
    const QStringList parts = path.split(QRegularExpression(u"[/\\\\]"_s), Qt::SkipEmptyParts);
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (*part != u"." && *part != u"..")
            return *part;
    }
    return QString();
}

// Every code point as it may stand in a file name: see SafeFileName.
QString CleanCharacters(const QString &name)
{
    static constexpr QStringView Forbidden = u"<>:\"/\\|?*";
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, name.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            clean += u'_'; // alone, it is no character at all
            continue;
        }
        if (QChar::isSpace(code)) {
            // Tabs, line breaks and wide blanks alike: one plain space, so a run of blanks
            // cannot push the real extension out of sight.
            if (!clean.endsWith(u' '))
                clean += u' ';
        } else if (QChar::category(code) == QChar::Other_Control || QChar::isNonCharacter(code)) {
            clean += u'_';
        } else if (QChar::category(code) == QChar::Other_Format) {
            // Invisible: right-to-left overrides and isolates, zero-width characters, the
            // byte-order mark. Left out, the name reads as it is stored.
        } else if (code < 0x80 && Forbidden.contains(QChar(code))) {
            clean += u'_';
        } else {
            clean += QString::fromUcs4(&code, 1);
        }
    }
    return clean;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 (with the superscript digits Windows counts too), and
// the console's own names: taken by Windows whatever the extension.
bool IsReservedOnWindows(const QString &name)
{
    QString base = name.first(name.contains(u'.') ? name.indexOf(u'.') : name.size());
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const std::array<QStringView, 6> Names = {u"CON", u"PRN",    u"AUX",
                                                     u"NUL", u"CONIN$", u"CONOUT$"};
    for (QStringView reserved : Names) {
        if (base == reserved)
            return true;
    }
    if (base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT"))) {
        const QChar digit = base.at(3);
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' ||
               digit == u'\u00b3';
    }
    return false;
}

} // namespace

QString SafeFileName(const QString &proposed)
{
    QString name = Trimmed(CleanCharacters(LastPart(proposed)));
    if (IsReservedOnWindows(name))
        name.prepend(u'_');

    const qsizetype room = MaxFileNameBytes - NumberRoom;
    if (Utf8Bytes(name) > room) {
        auto [stem, extension] = SplitExtension(name);
        const qsizetype extensionBytes = Utf8Bytes(extension);
        if (extensionBytes > MaxExtensionBytes)
            name = TrimmedEnd(CutToBytes(name, room));
        else
            name = TrimmedEnd(CutToBytes(stem, room - extensionBytes)) + extension;
        name = Trimmed(name);
    }
    return name.isEmpty() ? u"download"_s : name;
}

QString NumberedFileName(const QString &name, int number)
{
    auto [stem, extension] = SplitExtension(name);
    if (Utf8Bytes(extension) > MaxExtensionBytes) {
        // No extension after all: the number goes at the end.
        stem = name;
        extension.clear();
    }
    const QString suffix = u" ("_s + QString::number(number) + u')';
    const qsizetype room = MaxFileNameBytes - Utf8Bytes(suffix) - Utf8Bytes(extension);
    if (Utf8Bytes(stem) > room)
        stem = CutToBytes(stem, qMax<qsizetype>(room, 0));
    return stem + suffix + extension;
}

QString FreeFileName(const QString &folder, const QString &name, const QStringList &taken)
{
    const QString base = SafeFileName(name);
    const QDir dir(folder);
    const auto isTaken = [&](const QString &candidate) {
        const QString path = dir.filePath(candidate);
        const QFileInfo entry(path);
        // The folder may be on a file system that ignores case (a USB stick): two running
        // downloads named "A.pdf" and "a.pdf" would write one file.
        return entry.exists() || entry.isSymLink() || taken.contains(path, Qt::CaseInsensitive);
    };
    QString candidate = base;
    for (int number = 1; isTaken(candidate); ++number)
        candidate = NumberedFileName(base, number);
    return candidate;
}

namespace {

// A rename that fails with EEXIST rather than replace the file at to.
bool RenameWithoutReplacing(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (::MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                      reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), 0))
        return true;
    const DWORD error = ::GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
    return false;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without it (some network ones): a second name, then the first goes.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
#endif
}

} // namespace

QString MoveToFreeName(const QString &from, const QString &to, const QString &name,
                       const QStringList &taken)
{
    const QString folder = QFileInfo(to).absolutePath();
    QString candidate = to;
    // Each clash is a file that came meanwhile, which the next free name counts.
    constexpr int MostClashes = 1000;
    for (int clash = 0; clash < MostClashes; ++clash) {
        if (RenameWithoutReplacing(from, candidate))
            return candidate;
        if (errno != EEXIST)
            return QString();
        candidate = QDir(folder).filePath(FreeFileName(folder, name, taken));
    }
    return QString();
}

QString ChooseDownloadFolder(const QString &location, const QString &home)
{
    const auto isHome = [&](const QString &folder) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        const QString realHome = QFileInfo(home).canonicalFilePath();
        if (!real.isEmpty() && !realHome.isEmpty())
            return real == realHome;
        return QDir::cleanPath(folder) == QDir::cleanPath(home);
    };
    if (!location.isEmpty() && QDir::isAbsolutePath(location) && QFileInfo(location).isDir() &&
        !isHome(location))
        return QDir::cleanPath(location);
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return QString();
    const QString fallback = QDir::cleanPath(QDir(home).filePath(u"Downloads"_s));
    const QFileInfo entry(fallback);
    if ((entry.exists() || entry.isSymLink()) && (!entry.isDir() || isHome(fallback)))
        return QString();
    return fallback;
}
