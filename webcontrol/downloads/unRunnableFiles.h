#pragma once

#include <QString>

// Whether a file can run code when the desktop opens it. Qt Core only.

struct TRunnableCheck
{
    // A program, a script, a desktop entry, a Java archive, a Windows program, script or
    // installer, an AppImage, or any file marked executable.
    bool runnable = false;
    // Marked executable: one of its executable bits is set.
    bool executable = false;
    // What kind of file it is, as the desktop calls it ("shell script"): the kind that makes
    // it runnable, else that of its content.
    QString type;
    // That kind's MIME type; empty when only its extension tells (".bat").
    QString mimeType;
};

// Decided by the file's content as well as by its name, since either may pick the program
// the desktop opens it with, and by its executable bits. The file is read.
TRunnableCheck CheckRunnable(const QString &path);
