#pragma once

#include <QtGlobal>

class QKeyEvent;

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

// The virtual-key code of a key event, or 0 for the keys no handler here looks at.
quint16 VirtualKey(const QKeyEvent &event);

} // namespace toolkit
