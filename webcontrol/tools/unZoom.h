#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>

QT_BEGIN_NAMESPACE
class QWebEngineView;
QT_END_NAMESPACE

// Zoom in the usual browser steps, by keys and by Ctrl+wheel.
class TZoom final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TZoom)

public:
    // The usual browser zoom levels.
    static constexpr std::array<qreal, 17> ZoomLevels{0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8,
                                                      0.9,  1.0,     1.1, 1.25,    1.5,  1.75,
                                                      2.0,  2.5,     3.0, 4.0,     5.0};
    // The level steps away from the given factor (negative: smaller), kept within the levels.
    static qreal ZoomLevelFrom(qreal factor, int steps);

    explicit TZoom(QWebEngineView &view);

    void ZoomIn();
    void ZoomOut();
    void ResetZoom();
    // The widget that renders the page, where Ctrl+wheel arrives.
    void WatchWheelOn(QWidget *render);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetZoom(qreal factor);
    void WheelZoomStarted();
    void SnapWheelZoom();

    QWebEngineView &m_view;
    QPointer<QWidget> m_render;
    // The engine zooms by a tenth per wheel notch when the page leaves Ctrl+wheel alone;
    // those changes are caught shortly after and moved onto the usual levels.
    QTimer m_wheelZoomWatch;
    QElapsedTimer m_sinceWheelZoom;
    qreal m_zoom = 1.0;
};
