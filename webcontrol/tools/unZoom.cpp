/*
 * Moves the zoom along a fixed list of levels, for commands as well as for Ctrl+wheel. The engine
 * applies wheel zoom itself, so the wheel event is only noted; a short-lived timer then polls the
 * view's factor and replaces the engine's change with the matching level. m_zoom holds the factor
 * from which that change is measured.
 */
#include "unZoom.h"

#include "unForms.h"

#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Factors closer than this count as equal, so rounding noise neither repeats a level nor looks
// like a wheel change.
constexpr qreal SameZoom = 0.01;
// What the engine itself adds or takes away per wheel notch.
constexpr qreal EngineWheelZoomStep = 0.1;
// Long enough for the page to have answered a wheel notch.
constexpr int WheelZoomWatchMs = 1000;
constexpr int WheelZoomPollMs = 10;

} // namespace

qreal TZoom::ZoomLevelFrom(qreal factor, int steps)
{
    const auto last = static_cast<int>(ZoomLevels.size()) - 1;
    int index = 0;
    if (steps > 0) {
        const auto above = std::find_if(ZoomLevels.cbegin(), ZoomLevels.cend(),
                                        [&](qreal level) { return level > factor + SameZoom; });
        // The found level is already the first step: found at index 5, one step gives 5 and two
        // give 6. If none is larger, the index passes the end and is clamped to the last level.
        index = static_cast<int>(above - ZoomLevels.cbegin()) + steps - 1;
    } else if (steps < 0) {
        const auto below = std::find_if(ZoomLevels.crbegin(), ZoomLevels.crend(),
                                        [&](qreal level) { return level < factor - SameZoom; });
        // The reverse distance is turned into a forward index; with no smaller level, one step
        // gives -1, clamped to 0.
        index = last - static_cast<int>(below - ZoomLevels.crbegin()) + steps + 1;
    } else {
        return factor;
    }
    return ZoomLevels.at(static_cast<std::size_t>(std::clamp(index, 0, last)));
}

TZoom::TZoom(QWebEngineView &view) : QObject(&view), m_view(view), m_zoom(view.zoomFactor())
{
    m_wheelZoomWatch.setInterval(WheelZoomPollMs);
    connect(&m_wheelZoomWatch, &QTimer::timeout, this, &TZoom::SnapWheelZoom);
}

void TZoom::ZoomIn()
{
    SetZoom(ZoomLevelFrom(m_view.zoomFactor(), 1));
}

void TZoom::ZoomOut()
{
    SetZoom(ZoomLevelFrom(m_view.zoomFactor(), -1));
}

void TZoom::ResetZoom()
{
    SetZoom(1.0);
}

void TZoom::SetZoom(qreal factor)
{
    m_zoom = factor;
    m_view.setZoomFactor(factor);
}

void TZoom::WatchWheelOn(QWidget *render)
{
    toolkit::WatchWith(*this, m_render, render);
}

bool TZoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_render && event->type() == QEvent::Wheel &&
        static_cast<const QWheelEvent *>(event)->modifiers().testFlag(Qt::ControlModifier)) {
        WheelZoomStarted();
    }
    return false;
}

void TZoom::WheelZoomStarted()
{
    // During a running watch m_zoom stays, as reading the factor again could swallow a change not
    // yet snapped.
    if (!m_wheelZoomWatch.isActive())
        m_zoom = m_view.zoomFactor();
    m_sinceWheelZoom.start();
    m_wheelZoomWatch.start();
}

void TZoom::SnapWheelZoom()
{
    const qreal change = m_view.zoomFactor() - m_zoom;
    if (std::abs(change) > SameZoom) {
        // A change from 1.0 to 1.2 counts as two notches; a change of 0.03 rounds to zero and is
        // raised to one.
        const long notches = std::max(1L, std::lround(std::abs(change) / EngineWheelZoomStep));
        SetZoom(ZoomLevelFrom(m_zoom, static_cast<int>(change > 0 ? notches : -notches)));
        m_sinceWheelZoom.start();
    }
    if (m_sinceWheelZoom.hasExpired(WheelZoomWatchMs))
        m_wheelZoomWatch.stop();
}
