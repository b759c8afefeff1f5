/*
 * Adds browser commands to a web view: keyboard shortcuts, zoom, find, print, developer tools, a
 * context menu and a display of the hovered link. One event filter watches the view, its parent,
 * the widget that renders the page and, once the tools have been opened, the window; Filter tells
 * them apart by the watched object. A key passes the render widget first, and if the page leaves
 * it unused it comes back through the parent, where HandleKey queues a command. The find bar and
 * link label float over the page, so whatever shows, resizes or covers them must end in
 * PlaceOverlays. Key and wheel zoom share m_zoom, the last factor set or measured here.
 */
#include "unBrowserTools.h"

#include "unDevTools.h"
#include "unDialogs.h"
#include "unFailureReport.h"
#include "unFindBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Two factors closer than this count as the same level, so a factor that comes back from the
// engine slightly rounded, say 1.1000001, does not make 1.1 the next level above itself.
constexpr qreal SameZoom = 0.01;
// What the engine itself adds or takes away per wheel notch.
constexpr qreal EngineWheelZoomStep = 0.1;
// Long enough for the page to have answered a wheel notch.
constexpr int WheelZoomWatchMs = 1000;
// The zoom is polled at this interval, so one unanswered notch costs about 100 reads before the
// watch ends.
constexpr int WheelZoomPollMs = 10;
// A selection longer than this is not what anyone wants to find.
constexpr qsizetype MaxSelectionToFind = 200;

// Blocks in a nested event loop until the user decides; the choices end up in the caller's
// printer. False means cancelled.
bool AskPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Removing entries can leave separators at the ends or next to each other.
void TidySeparators(QMenu &menu)
{
    // Separator, Back, separator, separator, Inspect becomes Back, separator, Inspect: starting as
    // true drops the first one, and the second of the pair follows another separator.
    bool previousWasSeparator = true; // none at the top
    QAction *lastVisible = nullptr;
    // actions() returns a list of its own, so removing from the menu does not disturb the loop.
    for (QAction *action : menu.actions()) {
        if (action->isSeparator() && previousWasSeparator) {
            menu.removeAction(action);
            continue;
        }
        previousWasSeparator = action->isSeparator();
        lastVisible = action;
    }
    // Neighbours have been merged by now, so at most one separator can be left at the end.
    if (lastVisible && lastVisible->isSeparator())
        menu.removeAction(lastVisible);
}

} // namespace

// Counts steps from the nearest level beyond factor, which need not be a level itself: between
// levels 1.0 and 1.25, a factor of 1.1 goes to 1.25 for +1 and to 1.0 for -1. The searches rely on
// ZoomLevels being in ascending order and not empty.
qreal TBrowserTools::ZoomLevelFrom(qreal factor, int steps)
{
    const auto last = static_cast<int>(ZoomLevels.size()) - 1;
    int index = 0;
    if (steps > 0) {
        const auto above = std::find_if(ZoomLevels.cbegin(), ZoomLevels.cend(),
                                        [&](qreal level) { return level > factor + SameZoom; });
        // The level found is already the first step, hence the minus one. With nothing above, the
        // search yields the size of the table and the clamp below brings that back to the last
        // level.
        index = static_cast<int>(above - ZoomLevels.cbegin()) + steps - 1;
    } else if (steps < 0) {
        const auto below = std::find_if(ZoomLevels.crbegin(), ZoomLevels.crend(),
                                        [&](qreal level) { return level < factor - SameZoom; });
        // Turns a distance from the end into an index. With five levels, last is 4; if the level
        // below is number 1, the reverse distance is 3, and one step down gives 4 - 3 - 1 + 1 = 1.
        // With nothing below, the result is negative and is clamped to 0.
        index = last - static_cast<int>(below - ZoomLevels.crbegin()) + steps + 1;
    } else {
        return factor;
    }
    return ZoomLevels.at(static_cast<std::size_t>(std::clamp(index, 0, last)));
}

// The find bar and the hover signal are tied to the page the view has at this moment, so the page
// has to be set before the tools are made.
TBrowserTools::TBrowserTools(QWebEngineView &view)
    : QObject(&view), m_view(view), m_page(view.page()), m_findBar(new TFindBar(&view)),
      m_linkStatus(new QLabel(&view)), m_printDialog(&AskPrinter), m_zoom(view.zoomFactor())
{
    m_findBar->SetPage(m_page);
    // Focus returns to the page only if the bar held it; otherwise closing the bar would take it
    // from wherever the user is working.
    connect(m_findBar, &TFindBar::Closed, this, [this](bool hadFocus) {
        toolkit::Handle([&] {
            PlaceOverlays();
            if (hadFocus)
                m_view.setFocus(Qt::OtherFocusReason);
        });
    });

    m_linkStatus->setObjectName(QStringLiteral("lblLinkStatus"));
    // The label lies over the page: if it took the mouse, the pointer would leave the link beneath
    // it.
    m_linkStatus->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_linkStatus->setFrameShape(QFrame::Box);
    m_linkStatus->setAutoFillBackground(true);
    m_linkStatus->setBackgroundRole(QPalette::ToolTipBase);
    m_linkStatus->setForegroundRole(QPalette::ToolTipText);
    m_linkStatus->setMargin(2);
    // An address comes from the page and may look like markup; it has to be shown literally.
    m_linkStatus->setTextFormat(Qt::PlainText);
    m_linkStatus->hide();
    connect(m_page, &QWebEnginePage::linkHovered, this,
            [this](const QString &url) { toolkit::Handle([&] { ShowLinkStatus(url); }); });

    connect(&m_view, &QWebEngineView::loadStarted, this, [this] {
        toolkit::Handle([this] {
            m_loading = true;
            m_findBar->ResetMatches();
            m_linkStatus->hide(); // the link is gone with its page
            WatchRenderWidget();
        });
    });
    connect(&m_view, &QWebEngineView::loadFinished, this, [this] {
        toolkit::Handle([this] {
            m_loading = false;
            WatchRenderWidget();
        });
    });

    // window.print() arrives from inside the engine: the dialog's own event loop waits.
    connect(
        &m_view, &QWebEngineView::printRequested, this,
        [this] { toolkit::Handle([this] { Print(); }); }, Qt::QueuedConnection);
    connect(&m_view, &QWebEngineView::printFinished, this,
            [this](bool success) { toolkit::Handle([&] { PrintFinished(success); }); });

    // With this policy the view emits a signal instead of opening its own menu.
    m_view.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        toolkit::Handle([&] { ShowContextMenu(position); });
    });

    m_wheelZoomWatch.setInterval(WheelZoomPollMs);
    connect(&m_wheelZoomWatch, &QTimer::timeout, this,
            [this] { toolkit::Handle([this] { SnapWheelZoom(); }); });

    // The filters come after the find bar and label exist, because the calls below and the view's
    // resize events lead to PlaceOverlays, which uses both.
    m_view.installEventFilter(this);
    WatchParent();
    WatchRenderWidget();
    PlaceOverlays();
}

TBrowserTools::~TBrowserTools()
{
    // The tools' page must not outlive the profile, which outlives this control only.
    delete m_devTools;
}

// Reports whether the last key press seen by the page was Tab or Backtab with no click since, and
// clears the answer, so one Tab is reported once.
bool TBrowserTools::TakeTabOutOfPage()
{
    return std::exchange(m_tabbedInPage, false);
}

TfrmDevTools *TBrowserTools::DevTools() const
{
    return m_devTools;
}

bool TBrowserTools::eventFilter(QObject *watched, QEvent *event)
{
    // Stays false unless Filter runs to its end and claims the event.
    bool eaten = false;
    toolkit::Handle([&] { eaten = Filter(watched, *event); });
    return eaten;
}

bool TBrowserTools::Filter(QObject *watched, QEvent &event)
{
    // Only a key press that became a command is eaten; in all other cases the event goes on to its
    // target.
    switch (event.type()) {
    case QEvent::KeyPress: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        // What the page did not consume, handed on by the engine; or what a control of ours
        // inside the view (the find bar) did not use.
        if (watched == m_parent && FocusInside())
            return HandleKey(key);
        if (watched == m_renderWidget)
            m_tabbedInPage = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
        // The engine never hands Esc back, so a load is stopped on its way to the page; the
        // page still gets the key.
        if (watched == m_renderWidget && key.key() == Qt::Key_Escape &&
            key.modifiers() == Qt::NoModifier && m_loading) {
            m_view.page()->triggerAction(QWebEnginePage::Stop);
        }
        return false;
    }
    // A click means that a later focus change is no longer due to an earlier Tab.
    case QEvent::MouseButtonPress:
        if (watched == m_renderWidget)
            m_tabbedInPage = false;
        return false;
    // The wheel event is still on its way to the page here, so the zoom has not changed yet; the
    // watch picks up the change afterwards.
    case QEvent::Wheel:
        if (watched == m_renderWidget &&
            static_cast<const QWheelEvent &>(event).modifiers().testFlag(Qt::ControlModifier)) {
            WatchWheelZoom();
        }
        return false;
    // This event can arrive while the child is still being set up, so the render widget is looked
    // up on the next turn of the event loop.
    case QEvent::ChildAdded:
        // The engine replaces the widget that renders the page now and then.
        if (watched == &m_view)
            QTimer::singleShot(0, this,
                               [this] { toolkit::Handle([this] { WatchRenderWidget(); }); });
        return false;
    // Unused keys now travel to the new parent, so the filter has to move along.
    case QEvent::ParentChange:
        if (watched == &m_view)
            WatchParent();
        return false;
    case QEvent::Resize:
        if (watched == &m_view)
            PlaceOverlays();
        return false;
    case QEvent::Leave:
        // The engine says nothing when the pointer leaves the page over a link.
        if (watched == &m_view)
            m_linkStatus->hide();
        return false;
    // A spontaneous hide comes from the window system, such as on minimising, and leaves the tools
    // open.
    case QEvent::Hide:
        if (watched == m_window && !event.spontaneous() && m_devTools)
            m_devTools->close();
        return false;
    default:
        return false;
    }
}

// The parent also receives keys that were meant for itself or its other children; those must not
// become page commands.
bool TBrowserTools::FocusInside() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == &m_view || m_view.isAncestorOf(focus));
}

bool TBrowserTools::HandleKey(const QKeyEvent &event)
{
    // Masking drops the keypad flag, so Ctrl with the keypad's plus counts as plain Ctrl. The
    // tests below compare exactly: Ctrl+Alt+F matches none of them.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool none = modifiers == Qt::NoModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool alt = modifiers == Qt::AltModifier;
    const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    const auto trigger = [this](QWebEnginePage::WebAction action) {
        return [this, action] { m_view.page()->triggerAction(action); };
    };

    std::function<void()> command;
    switch (event.key()) {
    case Qt::Key_F5:
        if (none)
            command = trigger(QWebEnginePage::Reload);
        else if (ctrl || shift)
            command = trigger(QWebEnginePage::ReloadAndBypassCache);
        break;
    case Qt::Key_R:
        if (ctrl)
            command = trigger(QWebEnginePage::Reload);
        else if (ctrlShift)
            command = trigger(QWebEnginePage::ReloadAndBypassCache);
        break;
    case Qt::Key_Left:
        if (alt)
            command = trigger(QWebEnginePage::Back);
        break;
    case Qt::Key_Right:
        if (alt)
            command = trigger(QWebEnginePage::Forward);
        break;
    case Qt::Key_Back:
        if (none)
            command = trigger(QWebEnginePage::Back);
        break;
    case Qt::Key_Forward:
        if (none)
            command = trigger(QWebEnginePage::Forward);
        break;
    // On many keyboards plus is Shift with the equals key, so Ctrl+Equal and Ctrl+Shift+Plus both
    // have to zoom in; minus and underscore mirror this.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (ctrl || ctrlShift)
            command = [this] { ZoomIn(); };
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (ctrl || ctrlShift)
            command = [this] { ZoomOut(); };
        break;
    case Qt::Key_0:
        if (ctrl)
            command = [this] { ResetZoom(); };
        break;
    case Qt::Key_F:
        if (ctrl)
            command = [this] { ShowFindBar(); };
        break;
    case Qt::Key_F3:
        if (none || shift) {
            // The bar's text is read when the command runs, not when the key arrives.
            command = [this, shift] {
                if (m_findBar->Text().isEmpty())
                    ShowFindBar();
                else if (shift)
                    m_findBar->FindPrevious();
                else
                    m_findBar->FindNext();
            };
        }
        break;
    case Qt::Key_P:
        if (ctrl)
            command = [this] { Print(); };
        break;
    case Qt::Key_U:
        if (ctrl)
            command = trigger(QWebEnginePage::ViewSource);
        break;
    case Qt::Key_F12:
        if (none)
            command = [this] { ShowDevTools(); };
        break;
    case Qt::Key_I:
        if (ctrlShift)
            command = [this] { ShowDevTools(); };
        break;
    default:
        break;
    }
    // Empty for an unknown key and for a known key with other modifiers; the parent then handles
    // the key as usual.
    if (!command)
        return false;
    // Keys come back from inside the engine's own call: act once it has returned.
    QMetaObject::invokeMethod(
        this, [command = std::move(command)] { toolkit::Handle(command); }, Qt::QueuedConnection);
    return true;
}

void TBrowserTools::SetZoom(qreal factor)
{
    // Keeping m_zoom in step stops SnapWheelZoom from taking a change made here for a wheel notch.
    m_zoom = factor;
    m_view.setZoomFactor(factor);
}

void TBrowserTools::ZoomIn()
{
    SetZoom(ZoomLevelFrom(m_view.zoomFactor(), 1));
}

void TBrowserTools::ZoomOut()
{
    SetZoom(ZoomLevelFrom(m_view.zoomFactor(), -1));
}

void TBrowserTools::ResetZoom()
{
    SetZoom(1.0);
}

void TBrowserTools::WatchWheelZoom()
{
    // The starting factor is taken for the first notch only. During a running watch the engine may
    // already have applied a notch that is not snapped yet, and reading again would lose it.
    if (!m_wheelZoomWatch.isActive())
        m_zoom = m_view.zoomFactor();
    m_sinceWheelZoom.start();
    m_wheelZoomWatch.start();
}

void TBrowserTools::SnapWheelZoom()
{
    // The engine moves in even steps, the table in its own. From 1.0 to 1.3 the change is 0.3,
    // which rounds to 3 notches, and so to the third level above 1.0. A change of 0.04 would round
    // to 0 and is counted as one notch.
    const qreal change = m_view.zoomFactor() - m_zoom;
    if (std::abs(change) > SameZoom) {
        const long notches = std::max(1L, std::lround(std::abs(change) / EngineWheelZoomStep));
        SetZoom(ZoomLevelFrom(m_zoom, static_cast<int>(change > 0 ? notches : -notches)));
        // A change restarts the waiting time, as more notches may still be unanswered. If the page
        // used the wheel itself, nothing changes and the watch runs out.
        m_sinceWheelZoom.start();
    }
    if (m_sinceWheelZoom.hasExpired(WheelZoomWatchMs))
        m_wheelZoomWatch.stop();
}

void TBrowserTools::WatchParent()
{
    QWidget *parent = m_view.parentWidget();
    if (parent == m_parent)
        return;
    // When the parent is also the watched window, one filter serves both roles; removing it would
    // end the Hide events that close the tools.
    if (m_parent && m_parent != m_window)
        m_parent->removeEventFilter(this);
    m_parent = parent;
    if (parent)
        parent->installEventFilter(this);
}

void TBrowserTools::WatchRenderWidget()
{
    QWidget *render = m_view.focusProxy();
    if (render == m_renderWidget)
        return;
    if (m_renderWidget)
        m_renderWidget->removeEventFilter(this);
    m_renderWidget = render;
    if (render)
        render->installEventFilter(this);
    PlaceOverlays(); // above the new widget
}

void TBrowserTools::ShowFindBar()
{
    QString selection = m_view.page()->selectedText().trimmed();
    // Finding leaves its match selected, perhaps of a search typed only in part: that is no
    // new text to find.
    if (selection.size() > MaxSelectionToFind || selection.contains(u'\n') ||
        m_findBar->Text().contains(selection, Qt::CaseInsensitive)) {
        // An empty selection ends up here too, since every text contains the empty one.
        selection.clear();
    }
    m_findBar->Open(selection);
    PlaceOverlays();
}

void TBrowserTools::Print()
{
    if (m_printer)
        return; // one page at a time
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Without a dialog function nothing is printed, just as after a cancel. m_printer is still
    // empty at this point, so a later Print is not blocked.
    if (!m_printDialog || !m_printDialog(*printer, m_view.window()))
        return;
    // The engine prints on the printer after this returns: it lives until printFinished.
    m_printer = std::move(printer);
    m_view.print(m_printer.get());
}

void TBrowserTools::PrintFinished(bool success)
{
    // Has to be read before the reset. A print that was not started by Print has no printer here,
    // and its failure is not reported.
    const bool ours = m_printer != nullptr;
    m_printer.reset();
    if (ours && !success)
        toolkit::ShowError(tr("The page could not be printed."));
}

void TBrowserTools::ShowDevTools()
{
    if (!m_devTools) {
        m_devTools = new TfrmDevTools(*m_view.page(), m_view.window());
        // Closing the control's window closes its tools.
        QWidget *window = m_view.window();
        // The view may have moved to another window since the last time. The old one keeps its
        // filter if it is also the parent, which needs it for keys; installing on a widget already
        // watched does not make events arrive twice.
        if (window != m_window) {
            if (m_window && m_window != m_parent)
                m_window->removeEventFilter(this);
            m_window = window;
            window->installEventFilter(this);
        }
    }
    m_devTools->show();
    m_devTools->raise();
    m_devTools->activateWindow();
}

void TBrowserTools::Inspect()
{
    // The tools have to exist before the engine can show an element in them.
    ShowDevTools();
    m_view.page()->triggerAction(QWebEnginePage::InspectElement);
}

void TBrowserTools::ShowContextMenu(const QPoint &position)
{
    QMenu *menu = m_view.createStandardContextMenu();
    if (!menu)
        return;
    // popup returns at once, so the menu must outlive this method and frees itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWebEnginePage *page = m_view.page();
    // There are no tabs here: both would only repeat "Open link in new window".
    menu->removeAction(page->action(QWebEnginePage::OpenLinkInNewTab));
    menu->removeAction(page->action(QWebEnginePage::OpenLinkInNewBackgroundTab));
    // The engine offers its own entry only while the tools are open; ours also opens them.
    menu->removeAction(page->action(QWebEnginePage::InspectElement));
    menu->addSeparator();
    QAction *inspect = menu->addAction(tr("Inspect"));
    inspect->setObjectName(QStringLiteral("actInspect"));
    connect(inspect, &QAction::triggered, this, [this] { toolkit::Handle([this] { Inspect(); }); });
    // Comes last, after the removals and the added separator, both of which can leave separators
    // side by side.
    TidySeparators(*menu);
    menu->popup(m_view.mapToGlobal(position));
}

void TBrowserTools::ShowLinkStatus(const QString &url)
{
    if (url.isEmpty()) {
        m_linkStatus->hide();
        return;
    }
    // The full address is kept, so that each new layout can shorten it afresh to the width at
    // hand.
    m_linkUrl = url;
    // Shown first, because PlaceOverlays skips a hidden label and would leave the old text and
    // place.
    m_linkStatus->show();
    PlaceOverlays();
}

void TBrowserTools::PlaceOverlays()
{
    const QRect area = m_view.rect();
    // QRect's bottom is the last row inside: for a view 600 high it is 599, so this gives 600. A
    // find bar 30 high then starts at 570, and the link label ends there.
    int bottom = area.bottom() + 1;
    // isHidden asks whether the bar itself was hidden, so it is also placed while the view's
    // window is not on screen yet.
    if (!m_findBar->isHidden()) {
        const int height = m_findBar->sizeHint().height();
        m_findBar->setGeometry(0, bottom - height, area.width(), height);
        m_findBar->raise();
        bottom -= height;
    }
    if (!m_linkStatus->isHidden()) {
        const QFontMetrics metrics = m_linkStatus->fontMetrics();
        // Room around the text on both sides plus two spare pixels: a frame of 1 and the margin of
        // 2 give 8. In a view 800 wide the text gets at most 392, which keeps the label within
        // half the width.
        const int frame = 2 * (m_linkStatus->frameWidth() + m_linkStatus->margin()) + 2;
        // Long addresses keep their start and end, which tell most about where they lead.
        const QString text =
            metrics.elidedText(m_linkUrl, Qt::ElideMiddle, std::max(area.width() / 2 - frame, 1));
        m_linkStatus->setText(text);
        const QSize size(metrics.horizontalAdvance(text) + frame, metrics.height() + frame);
        QRect place(QPoint(0, bottom - size.height()), size);
        // Out of the pointer's way, as the link under it may be down there.
        if (place.contains(m_view.mapFromGlobal(QCursor::pos())))
            place.moveRight(area.right());
        m_linkStatus->setGeometry(place);
        m_linkStatus->raise();
    }
}
