#pragma once

#include <QPoint>

#include <functional>

QT_BEGIN_NAMESPACE
class QWebEngineView;
QT_END_NAMESPACE

// The engine's context menu at the given place in the view, without the tab entries (there
// are no tabs) and with "Inspect", which calls the given function.
void ShowContextMenu(QWebEngineView &view, const QPoint &position,
                     const std::function<void()> &inspect);
