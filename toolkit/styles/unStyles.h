#pragma once

#include <QString>
#include <QStringList>

// The styles built into the executable, each a resource folder under ":/styles/<RESOURCE>/"
// holding style.ini: its name, the Qt style it is drawn over, its palette and the colours of its
// controls' rims and faces (TVisualStyle).
class TStyleManager final
{
public:
    TStyleManager() = delete;

    static QStringList StyleNames();
    // Applies the style whose name matches, ignoring case, to every window of the program.
    // When none matches it shows "Style '<name>' not found" (if asked to) and changes nothing.
    static bool TrySetStyle(const QString &name, bool showErrorDialog = true);
};
