#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QKeyEvent;
class QLabel;
class QPrinter;
class QWebEnginePage;
class QWebEngineView;
QT_END_NAMESPACE

class TFindBar;
class TfrmDevTools;

// What a browser does around the page that the engine leaves to its embedder: the keys every
// browser user expects, find in page, zoom, print, the address of the link under the pointer,
// the context menu and the developer tools. Owned by the view it serves, made once the view
// has its page.
//
// Keys stay the page's first: the engine hands back only those the page did not consume, and
// it hands them to the view's parent widget (not to the view), which is where they are taken.
class TBrowserTools final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrowserTools)

public:
    // Lets the user set up the printer; false cancels printing. Replaceable, so a caller
    // can answer it without a dialog.
    using TPrintDialog = std::function<bool(QPrinter &printer, QWidget *parent)>;

    // The usual browser zoom levels.
    static constexpr std::array<qreal, 17> ZoomLevels{0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8,
                                                      0.9,  1.0,     1.1, 1.25,    1.5,  1.75,
                                                      2.0,  2.5,     3.0, 4.0,     5.0};
    // The level steps away from the given factor (negative: smaller), kept within the levels.
    static qreal ZoomLevelFrom(qreal factor, int steps);

    explicit TBrowserTools(QWebEngineView &view);
    ~TBrowserTools() override;

    // One of the browser's keys: acted on and true; any other key: false.
    bool HandleKey(const QKeyEvent &event);
    // Whether the last key or click in the page was Tab or Shift+Tab, the one way the focus
    // may leave the page; asked once, when the engine hands the focus on.
    bool TakeTabOutOfPage();

    void ZoomIn();
    void ZoomOut();
    void ResetZoom();
    void ShowFindBar();
    void Print();
    void ShowDevTools();
    // Opens the developer tools on the element of the last context menu.
    void Inspect();
    void ShowContextMenu(const QPoint &position);

    void SetPrintDialog(TPrintDialog dialog) { m_printDialog = std::move(dialog); }
    bool Printing() const { return m_printer != nullptr; }

    TFindBar &FindBar() const { return *m_findBar; }
    QLabel &LinkStatus() const { return *m_linkStatus; }
    // The open developer tools' window, if any.
    TfrmDevTools *DevTools() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Filter(QObject *watched, QEvent &event);
    void SetZoom(qreal factor);
    void WatchParent();
    void WatchRenderWidget();
    void WatchWheelZoom();
    void SnapWheelZoom();
    void ShowLinkStatus(const QString &url);
    void PlaceOverlays();
    void PrintFinished(bool success);
    bool FocusInside() const;

    QWebEngineView &m_view;
    QWebEnginePage *m_page;
    TFindBar *m_findBar;
    QLabel *m_linkStatus;
    QString m_linkUrl;
    QPointer<TfrmDevTools> m_devTools;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_renderWidget;
    QPointer<QWidget> m_window;
    TPrintDialog m_printDialog;
    std::unique_ptr<QPrinter> m_printer;
    bool m_loading = false;
    bool m_tabbedInPage = false;
    // The engine zooms by a tenth per wheel notch when the page leaves Ctrl+wheel alone;
    // those changes are caught shortly after and moved onto the usual levels.
    QTimer m_wheelZoomWatch;
    QElapsedTimer m_sinceWheelZoom;
    qreal m_zoom = 1.0;
};
