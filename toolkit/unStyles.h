#pragma once

#include <QString>
#include <QStringList>

// The styles built into the executable, each a resource folder under ":/styles/<RESOURCE>/"
// holding style.ini (its name, base Qt style and palette) and style.qss (its style sheet).
class TStyleManager final
{
public:
    TStyleManager() = delete;

    static QStringList StyleNames();
    // Applies the style whose name matches, ignoring case, to every window of the program.
    // When none matches it shows "Style '<name>' not found" (if asked to) and changes nothing.
    static bool TrySetStyle(const QString &name, bool showErrorDialog = true);
};
