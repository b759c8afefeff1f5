/*
 * Routes what happens in and around a web view to the tools that serve it. A key command arrives
 * in Run, which triggers an action of the page or calls the zoom, printing, find bar or developer
 * tools. The find bar, link status and developer tools are made when first needed, so code that
 * must not create them tests their pointers first. Loads, resizes and new child widgets lead back
 * to PlaceOverlays, which keeps the find bar and link status at the bottom of the view and above
 * the page.
 */
#include "unBrowserTools.h"

#include "unContextMenu.h"
#include "unDevTools.h"
#include "unFindBar.h"
#include "unLinkStatus.h"
#include "unZoom.h"

#include <QEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// A selection longer than this is not what anyone wants to find.
constexpr qsizetype MaxSelectionToFind = 200;

} // namespace

TBrowserTools::TBrowserTools(QWebEngineView &view, TPromptsSource prompts)
    : QObject(&view), m_view(view), m_keys(new TBrowserKeys(view)), m_zoom(new TZoom(view)),
      m_printing(new TPrinting(view, std::move(prompts)))
{
    connect(m_keys, &TBrowserKeys::CommandKeyPressed, this, &TBrowserTools::Run);
    // The link status is made when a link is first under the pointer.
    connect(view.page(), &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        // An empty address means no link: it goes to an existing label, so that it hides, but
        // makes no new one.
        if (m_linkStatus || !url.isEmpty())
            LinkStatus().LinkHovered(url);
    });

    connect(&view, &QWebEngineView::loadStarted, this, [this] {
        if (m_findBar)
            m_findBar->ResetMatches();
        WatchRenderWidget();
    });
    connect(&view, &QWebEngineView::loadFinished, this, &TBrowserTools::WatchRenderWidget);

    // The view emits customContextMenuRequested only under this policy.
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&view, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        ShowContextMenu(m_view, position, [this] { Inspect(); });
    });

    view.installEventFilter(this);
    WatchRenderWidget();
}

TBrowserTools::~TBrowserTools() = default;

TFindBar &TBrowserTools::FindBar()
{
    if (!m_findBar) {
        m_findBar = new TFindBar(&m_view);
        m_findBar->SetPage(m_view.page());
        // Hiding the bar frees its strip, so the link status moves down.
        connect(m_findBar, &TFindBar::Closed, this, [this](bool hadFocus) {
            PlaceOverlays();
            if (hadFocus)
                m_view.setFocus(Qt::OtherFocusReason);
        });
    }
    return *m_findBar;
}

TLinkStatus &TBrowserTools::LinkStatus()
{
    if (!m_linkStatus) {
        m_linkStatus = new TLinkStatus(m_view);
        // A form set before the label existed was kept for this moment.
        m_linkStatus->SetAddressForm(m_addressForm);
        connect(m_linkStatus, &TLinkStatus::Changed, this, &TBrowserTools::PlaceOverlays);
    }
    return *m_linkStatus;
}

void TBrowserTools::SetAddressForm(std::function<QString(const QUrl &)> form)
{
    // Copied before the move below: a label made later still needs it.
    m_addressForm = form;
    if (m_linkStatus)
        m_linkStatus->SetAddressForm(std::move(form));
}

TfrmDevTools *TBrowserTools::DevTools() const
{
    return m_devTools;
}

bool TBrowserTools::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_view)
        return false;
    // The child may still be under construction when this event comes, so the look at the focus
    // proxy waits for the event loop.
    if (event->type() == QEvent::ChildAdded) {
        // The engine replaces the widget that renders the page now and then.
        QTimer::singleShot(0, this, &TBrowserTools::WatchRenderWidget);
    } else if (event->type() == QEvent::Resize) {
        PlaceOverlays();
    }
    return false;
}

void TBrowserTools::WatchRenderWidget()
{
    QWidget *render = m_view.focusProxy();
    m_keys->WatchRenderWidget(render);
    m_zoom->WatchWheelOn(render);
    PlaceOverlays(); // above the new widget
}

void TBrowserTools::Run(TBrowserKeys::TCommand command)
{
    using TCommand = TBrowserKeys::TCommand;
    QWebEnginePage *page = m_view.page();
    switch (command) {
    case TCommand::Reload:
        page->triggerAction(QWebEnginePage::Reload);
        break;
    case TCommand::ReloadBypassingCache:
        page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        break;
    case TCommand::Back:
        page->triggerAction(QWebEnginePage::Back);
        break;
    case TCommand::Forward:
        page->triggerAction(QWebEnginePage::Forward);
        break;
    case TCommand::ViewSource:
        page->triggerAction(QWebEnginePage::ViewSource);
        break;
    case TCommand::ZoomIn:
        m_zoom->ZoomIn();
        break;
    case TCommand::ZoomOut:
        m_zoom->ZoomOut();
        break;
    case TCommand::ResetZoom:
        m_zoom->ResetZoom();
        break;
    case TCommand::Find:
        ShowFindBar();
        break;
    case TCommand::FindNext:
    case TCommand::FindPrevious:
        // A closed bar keeps its text, so the search goes on without reopening it, though no count
        // is shown while it is hidden.
        if (!m_findBar || m_findBar->Text().isEmpty())
            ShowFindBar();
        else if (command == TCommand::FindPrevious)
            m_findBar->FindPrevious();
        else
            m_findBar->FindNext();
        break;
    case TCommand::Print:
        m_printing->Print();
        break;
    case TCommand::DevTools:
        ShowDevTools();
        break;
    }
}

void TBrowserTools::ShowFindBar()
{
    QString selection = m_view.page()->selectedText().trimmed();
    TFindBar &bar = FindBar();
    // Finding leaves its match selected, perhaps of a search typed only in part: that is no
    // new text to find.
    if (selection.size() > MaxSelectionToFind || selection.contains(u'\n') ||
        bar.Text().contains(selection, Qt::CaseInsensitive)) {
        // With "network" in the field and "Net" selected, the field stays as it is.
        selection.clear();
    }
    bar.Open(selection);
    PlaceOverlays();
}

void TBrowserTools::ShowDevTools()
{
    // The window deletes itself on closing, which clears this guarded pointer, so the next call
    // makes a new one.
    if (!m_devTools)
        m_devTools = new TfrmDevTools(*m_view.page(), m_view.window());
    m_devTools->show();
    m_devTools->raise();
    m_devTools->activateWindow();
}

void TBrowserTools::Inspect()
{
    // Comes first, because making the window attaches the tools to the page.
    ShowDevTools();
    m_view.page()->triggerAction(QWebEnginePage::InspectElement);
}

void TBrowserTools::PlaceOverlays()
{
    const QRect area = m_view.rect();
    // QRect::bottom() is one less than the edge: a view 600 high gives 599, so 600 here. A bar 40
    // high then starts at 560, and the link status ends there.
    int bottom = area.bottom() + 1;
    if (m_findBar && !m_findBar->isHidden()) {
        const int height = m_findBar->sizeHint().height();
        m_findBar->setGeometry(0, bottom - height, area.width(), height);
        m_findBar->raise();
        bottom -= height;
    }
    if (m_linkStatus)
        m_linkStatus->Place(bottom);
}
