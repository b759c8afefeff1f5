#include "unLabel.h"

#include <QMouseEvent>

TLabel::TLabel(QWidget *parent) : QLabel(parent) {}

void TLabel::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    if (m_autoSize && isVisible())
        adjustSize();
}

bool TLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    // A form sets the text after its properties, and a style sheet sets the font only when
    // the window is polished: size to the text once it is shown, and on every font change.
    if (m_autoSize && (event->type() == QEvent::Show || event->type() == QEvent::FontChange))
        adjustSize();
    return handled;
}

void TLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
