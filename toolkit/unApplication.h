#pragma once

#include <QString>

namespace toolkit {

// The application title: the caption of the program's message boxes. It is kept on the
// application object rather than as Qt's display name, which Linux desktops would append
// to every window caption.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// The icon every window of the program shows, from a PNG picture.
void SetApplicationIcon(const QString &pngFile);

// The windows name the desktop fonts they were drawn for; where those are not installed,
// fonts of about the same shape and width stand in.
void InstallFontSubstitutes();

} // namespace toolkit
