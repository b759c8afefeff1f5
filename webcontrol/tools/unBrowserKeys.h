#pragma once

#include <QObject>
#include <QPointer>

QT_BEGIN_NAMESPACE
class QKeyEvent;
class QWebEngineView;
QT_END_NAMESPACE

// The keys every browser user expects, read from one table.
//
// Keys stay the page's first: the engine hands back only those the page did not consume, and
// it hands them to the view's parent widget (not to the view), which is where they are taken.
class TBrowserKeys final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrowserKeys)

public:
    enum class TCommand
    {
        Reload,
        ReloadBypassingCache,
        Back,
        Forward,
        ZoomIn,
        ZoomOut,
        ResetZoom,
        Find,
        FindNext,
        FindPrevious,
        Print,
        ViewSource,
        DevTools
    };
    Q_ENUM(TCommand)

    explicit TBrowserKeys(QWebEngineView &view);

    // The widget that renders the page, where Tab and Esc are seen on their way in.
    void WatchRenderWidget(QWidget *render);
    // Whether the last key or click in the page was Tab or Shift+Tab, the one way the focus
    // may leave the page; asked once, when the engine hands the focus on.
    bool TakeTabOutOfPage();

signals:
    // Queued: keys come back from inside the engine's own call, which has to return first.
    void CommandKeyPressed(TBrowserKeys::TCommand command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool HandleKey(const QKeyEvent &event);
    void WatchParent();
    bool FocusInside() const;

    QWebEngineView &m_view;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_render;
    bool m_loading = false;
    bool m_tabbedInPage = false;
};
