/*
 * Places windows on the screen. Centring waits for the first show event through a filter object
 * that the window owns, and which deletes itself after that event. Fitting a rectangle is plain
 * arithmetic and touches no window.
 */
#include "unScreen.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace toolkit {

namespace {

class TCentreOnFirstShow final : public QObject
{
public:
    explicit TCentreOnFirstShow(QWidget &window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            if (const QScreen *screen = m_window.screen()) {
                const QSize frame = m_window.frameGeometry().size();
                m_window.move(screen->availableGeometry().center() -
                              QPoint(frame.width() / 2, frame.height() / 2));
            }
            deleteLater(); // once
        }
        return false;
    }

private:
    QWidget &m_window;
};

} // namespace

void CentreOnFirstShow(QWidget &window)
{
    new TCentreOnFirstShow(window);
}

QRect KeepWithin(const QRect &rectangle, const QRect &available)
{
    // Shrunk first, or clamp could get an upper bound below its lower one. right() is left + width
    // - 1, hence the + 1: within 0 to 99, a width of 30 starts at 70 at most.
    QRect kept(rectangle.topLeft(), rectangle.size().boundedTo(available.size()));
    kept.moveLeft(std::clamp(kept.left(), available.left(), available.right() - kept.width() + 1));
    kept.moveTop(std::clamp(kept.top(), available.top(), available.bottom() - kept.height() + 1));
    return kept;
}

} // namespace toolkit
