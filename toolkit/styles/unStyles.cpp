/*
 * Finds the styles among the program's resources and puts one of them on the whole application. A
 * style is looked up by scanning the folders anew, then its style.ini is read twice over: once for
 * the look, handed to a TVisualStyle drawn over a Qt base style, and once for the palette. The
 * style has to be set before the palette, which starts from the standard colours of the style then
 * in force.
 */
#include "unStyles.h"

#include "unDialogs.h"
#include "unVisualStyle.h"

#include <QApplication>
#include <QDirIterator>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace {

constexpr QStringView StylesRoot = u":/styles";

struct TStyleResource
{
    QString folder;
    QString name;
};

// A folder whose style.ini is absent or gives no Style/Name is passed over, so the names listed
// and the names that can be applied come from the same set.
QList<TStyleResource> BuiltInStyles()
{
    QList<TStyleResource> styles;
    QDirIterator it(StylesRoot.toString(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString folder = it.next();
        const QSettings ini(folder + u"/style.ini", QSettings::IniFormat);
        const QString name = ini.value(QStringLiteral("Style/Name")).toString();
        if (!name.isEmpty())
            styles.append({folder, name});
    }
    return styles;
}

// Expects no group open in the settings. A key that is missing or is no colour yields an invalid
// QColor and leaves the base style's colour standing.
QPalette PaletteFrom(QSettings &ini)
{
    static constexpr struct
    {
        const char *key;
        QPalette::ColorRole role;
    } roles[] = {
        {"Window", QPalette::Window},
        {"WindowText", QPalette::WindowText},
        {"Base", QPalette::Base},
        {"AlternateBase", QPalette::AlternateBase},
        {"ToolTipBase", QPalette::ToolTipBase},
        {"ToolTipText", QPalette::ToolTipText},
        {"PlaceholderText", QPalette::PlaceholderText},
        {"Text", QPalette::Text},
        {"Button", QPalette::Button},
        {"ButtonText", QPalette::ButtonText},
        {"BrightText", QPalette::BrightText},
        {"Light", QPalette::Light},
        {"Midlight", QPalette::Midlight},
        {"Mid", QPalette::Mid},
        {"Dark", QPalette::Dark},
        {"Shadow", QPalette::Shadow},
        {"Highlight", QPalette::Highlight},
        {"HighlightedText", QPalette::HighlightedText},
        {"Link", QPalette::Link},
        {"LinkVisited", QPalette::LinkVisited},
    };
    QPalette palette = QApplication::style()->standardPalette();
    ini.beginGroup(QStringLiteral("Palette"));
    for (const auto &entry : roles) {
        const QColor color = QColor::fromString(ini.value(QLatin1StringView(entry.key)).toString());
        if (color.isValid())
            palette.setColor(entry.role, color);
    }
    ini.endGroup();
    // Setting a role without naming a group, as above, writes it for disabled widgets too, so
    // these entries must come second or they would be overwritten.
    ini.beginGroup(QStringLiteral("Disabled"));
    for (const auto &entry : roles) {
        const QColor color = QColor::fromString(ini.value(QLatin1StringView(entry.key)).toString());
        if (color.isValid())
            palette.setColor(QPalette::Disabled, entry.role, color);
    }
    ini.endGroup();
    return palette;
}

QColor Colour(QSettings &ini, const char *key)
{
    return QColor::fromString(ini.value(QLatin1StringView(key)).toString());
}

// A key that is missing gives an invalid colour, which the drawing code takes as that part not
// being painted.
TVisualStyle::TFace Face(QSettings &ini, const char *rim, const char *top, const char *bottom)
{
    return {Colour(ini, rim), Colour(ini, top), Colour(ini, bottom)};
}

// Groups nest in QSettings, so each is closed before the next opens; one left open would prefix
// every later key. A radius not given reads as 0, a square corner.
TVisualStyle::TLook LookFrom(QSettings &ini)
{
    TVisualStyle::TLook look;
    ini.beginGroup(QStringLiteral("Button"));
    look.button = Face(ini, "Rim", "Top", "Bottom");
    look.buttonHover = Face(ini, "HoverRim", "HoverTop", "HoverBottom");
    // Pressed buttons have no rim key of their own and share the plain one.
    look.buttonPressed = Face(ini, "Rim", "PressedTop", "PressedBottom");
    look.buttonFocusRim = Colour(ini, "FocusRim");
    look.buttonDisabledRim = Colour(ini, "DisabledRim");
    look.buttonRadius = ini.value(QStringLiteral("Radius")).toInt();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("ToolButton"));
    look.toolHover = Face(ini, "HoverRim", "HoverTop", "HoverBottom");
    look.toolPressed = Face(ini, "PressedRim", "PressedTop", "PressedBottom");
    look.toolFocusRim = Colour(ini, "FocusRim");
    look.toolRadius = ini.value(QStringLiteral("Radius")).toInt();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("Field"));
    look.fieldRim = Colour(ini, "Rim");
    look.fieldFocusRim = Colour(ini, "FocusRim");
    look.fieldRadius = ini.value(QStringLiteral("Radius")).toInt();
    look.dropDown = Face(ini, "DropDownLine", "DropDownTop", "DropDownBottom");
    ini.endGroup();
    // Read by its full path, which works only with no group open.
    look.toolTipRim = Colour(ini, "ToolTip/Rim");
    return look;
}

void Apply(const TStyleResource &style)
{
    QSettings ini(style.folder + u"/style.ini", QSettings::IniFormat);
    const QString base =
        ini.value(QStringLiteral("Style/Base"), QStringLiteral("Fusion")).toString();
    // An unknown base name makes no style: the current one stays and only the palette changes.
    if (QStyle *qtStyle = QStyleFactory::create(base))
        QApplication::setStyle(
            new TVisualStyle(qtStyle, LookFrom(ini))); // the application takes it
    QApplication::setPalette(PaletteFrom(ini));
}

} // namespace

QStringList TStyleManager::StyleNames()
{
    QStringList names;
    for (const TStyleResource &style : BuiltInStyles())
        names.append(style.name);
    return names;
}

// Names are compared in the order the folders are found, and the first match is applied; a second
// style of the same name is never reached.
bool TStyleManager::TrySetStyle(const QString &name, bool showErrorDialog)
{
    for (const TStyleResource &style : BuiltInStyles()) {
        if (style.name.compare(name, Qt::CaseInsensitive) == 0) {
            Apply(style);
            return true;
        }
    }
    if (showErrorDialog)
        toolkit::ShowError(QStringLiteral("Style '%1' not found").arg(name));
    return false;
}
