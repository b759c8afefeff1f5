#pragma once

#include <QString>
#include <QStringList>

// The names and the folder downloads are saved under. Qt Core only.

// The most bytes of UTF-8 a file name may take on the usual file systems.
inline constexpr qsizetype MaxFileNameBytes = 255;

// A name a page proposed (the server's, a link's, the page's title, the engine's own) made
// safe to save under, on any system:
// - only its last part: nothing before a '/' or '\' is kept;
// - no control, format or bidirectional characters (U+202E and the like), nor lone
//   surrogates: controls become '_', invisible format characters are dropped; every blank
//   becomes one plain space;
// - the characters Windows forbids, <>:"/\|?*, become '_', and a name Windows reserves (CON,
//   PRN, AUX, NUL, COM1-9, LPT1-9, also "con.txt") gets a leading '_';
// - no leading dots or blanks, so never a hidden file, and no trailing ones;
// - at most 255 bytes of UTF-8 with room left for " (n)", cut between whole characters and
//   keeping the extension;
// - "download" when nothing is left.
QString SafeFileName(const QString &proposed);

// "name (n).ext" for a name of SafeFileName's: ".tar.gz" counts as one extension. The name is
// cut shorter when the number would make it too long.
QString NumberedFileName(const QString &name, int number);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... of SafeFileName's name that is
// neither in the folder (a file, a folder or a link, even a broken one) nor among the paths
// taken, whatever their letter case.
QString FreeFileName(const QString &folder, const QString &name, const QStringList &taken = {});

// Moves the file at from to the path to, never replacing what is there, not even a file
// that appears meanwhile: then to FreeFileName's name for name in to's folder. The path it
// now has; empty, with errno set, when it could not be moved.
QString MoveToFreeName(const QString &from, const QString &to, const QString &name,
                       const QStringList &taken = {});

// The folder downloads go to, given the desktop's Downloads location and the home folder:
// that location when it is a folder other than the home folder itself; otherwise (home,
// not set, missing or not a folder) "Downloads" in the home folder, which may still have to
// be made. Empty when that is no good either (a file, or a link to the home folder).
QString ChooseDownloadFolder(const QString &location, const QString &home);
