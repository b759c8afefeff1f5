#pragma once

#include <QFont>
#include <QList>

#include <QPointer>
#include <QString>

class QKeyEvent;
class QWidget;

namespace toolkit {

// What a window's close handler decides to do with the window.
enum class TCloseAction
{
    Hide,
    Free
};

// Key codes as the handlers see them: the desktop's virtual-key numbers, which do not
// depend on the platform the program runs on.
constexpr quint16 VK_RETURN = 13;
constexpr quint16 VK_F5 = 116;

// The text as a window caption shows it: Qt reads "[*]" as its modified-marker placeholder,
// which a page's title must not be able to trigger.
QString LiteralCaption(const QString &text);

// A form's font as the forms give it: a family and a character height in pixels. Given to the
// form with setFont() before its controls are made, it reaches every control that keeps its
// parent's font, which a style sheet's font does not, and no control is told of a change.
QFont FormFont(const QString &family, int pixelHeight, QFont::Weight weight = QFont::Normal);

// Asks the window manager for a title bar and a border only: no buttons and no window menu.
// Qt tells an X11 window manager which functions to offer but not which decorations to draw,
// so a manager that honours the hints would still draw buttons that do nothing.
void ShowTitleAndBorderOnly(QWidget &window);

// Moves the filter's watch from the widget watched so far to the given one (either may be
// null); the pointer then holds the new one.
void WatchWith(QObject &filter, QPointer<QWidget> &watched, QWidget *widget);

// The virtual-key code of a key event, or 0 for the keys no handler here looks at.
quint16 VirtualKey(const QKeyEvent &event);

// Tab and Shift+Tab round a fixed ring of controls: moves the focus from the stop that holds it
// to the next (or previous) one that can take it. False when the focus is on none of them.
bool FocusNextStop(const QList<QWidget *> &stops, bool next);

} // namespace toolkit
