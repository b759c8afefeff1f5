#include "unForms.h"

#include <QKeyEvent>

namespace toolkit {

quint16 VirtualKey(const QKeyEvent &event)
{
    const int key = event.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(112 + (key - Qt::Key_F1));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return VK_RETURN;
    return 0;
}

} // namespace toolkit
