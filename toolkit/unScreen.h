#pragma once

#include <QRect>

class QWidget;

namespace toolkit {

// Centres the window's frame (not only its client area) on its screen when it is first
// shown; later shows leave it where the person put it.
void CentreOnFirstShow(QWidget &window);

// The rectangle moved, and shrunk where it must be, to lie within the available area.
QRect KeepWithin(const QRect &rectangle, const QRect &available);

} // namespace toolkit
