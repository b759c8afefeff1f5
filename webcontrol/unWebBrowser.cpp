#include "unWebBrowser.h"

#include "unAccessible.h"
#include "unAddresses.h"
#include "unBrowserTools.h"
#include "unCrashNotice.h"
#include "unFailure.h"
#include "unPageDialogs.h"
#include "unStartupMarks.h"

#include <QApplication>
#include <QWebEngineLoadingInfo>

#include <utility>

namespace {

// A script address ("javascript:..."), as the engine would read it: the URL standard drops
// leading blanks and control characters, and tabs and line breaks anywhere; the scheme's
// letter case does not count.
bool IsScriptAddress(const QString &address, const QUrl &url)
{
    if (url.scheme().compare(u"javascript", Qt::CaseInsensitive) == 0)
        return true;
    QString read;
    for (const QChar c : address) {
        const bool leading = read.isEmpty() && (c.unicode() <= 0x20 || c.isSpace());
        if (!leading && c != u'\t' && c != u'\n' && c != u'\r')
            read += c;
    }
    return read.startsWith(u"javascript:", Qt::CaseInsensitive);
}

// The control's page: however a reload is asked for (Refresh, a key, a menu), after the
// page's process died it loads the page that died rather than the notice. Its alert(),
// confirm() and prompt() are the control's own dialogs.
class TBrowserPage final : public QWebEnginePage
{
public:
    TBrowserPage(QWebEngineProfile *profile, QWidget *view, TPromptsSource prompts)
        : QWebEnginePage(profile, view), m_crashNotice(new TCrashNotice(*this)),
          m_dialogs(new TPageDialogs(*view, std::move(prompts), this))
    {
        // Only another document counts, not a load that never replaced this one (an answer
        // without content, a download, a refused address).
        connect(this, &QWebEnginePage::loadingChanged, m_dialogs,
                [dialogs = m_dialogs](const QWebEngineLoadingInfo &loading) {
                    if (loading.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                        loading.isErrorPage())
                        dialogs->Navigated();
                });
    }

    TCrashNotice &CrashNotice() const { return *m_crashNotice; }
    TPageDialogs &Dialogs() const { return *m_dialogs; }
    void RefuseFilePages() { m_refuseFilePages = true; }
    bool RefusesFilePages() const { return m_refuseFilePages; }

    void triggerAction(WebAction action, bool checked = false) override
    {
        if ((action == Reload || action == ReloadAndBypassCache) && m_crashNotice->Reload())
            return;
        QWebEnginePage::triggerAction(action, checked);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        return (!m_refuseFilePages || TWebBrowser::IsNetworkAddress(url)) &&
               QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    void javaScriptAlert(const QUrl &origin, const QString &text) override
    {
        const TWebBrowser::TEngineCall call(parent());
        m_dialogs->Ask(TPageQuestion::TKind::Alert, origin, text);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &text) override
    {
        const TWebBrowser::TEngineCall call(parent());
        return m_dialogs->Ask(TPageQuestion::TKind::Confirm, origin, text).accepted;
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &text, const QString &value,
                          QString *result) override
    {
        const TWebBrowser::TEngineCall call(parent());
        const TPageAnswer answer =
            m_dialogs->Ask(TPageQuestion::TKind::Prompt, origin, text, value);
        if (answer.accepted && result)
            *result = answer.value;
        return answer.accepted;
    }

private:
    TCrashNotice *m_crashNotice;
    TPageDialogs *m_dialogs;
    bool m_refuseFilePages = false;
};

// Qt's interface for the view holds the page alone: the controls over it (the find bar, the
// link status, the notice of a page that died) were not on the bus. They follow the page.
class TBrowserAccessible final : public toolkit::TAccessibleOverride
{
public:
    TBrowserAccessible(QWidget &view, QAccessibleInterface *own)
        : TAccessibleOverride(own), m_view(view)
    {}

    int childCount() const override { return Own().childCount() + int(Overlays().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const int own = Own().childCount();
        if (index < own)
            return Own().child(index);
        const QList<QWidget *> overlays = Overlays();
        return index - own < overlays.size()
                   ? QAccessible::queryAccessibleInterface(overlays.at(index - own))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (const int index = Own().indexOfChild(child); index >= 0)
            return index;
        const qsizetype overlay = Overlays().indexOf(qobject_cast<QWidget *>(child->object()));
        return overlay < 0 ? -1 : Own().childCount() + int(overlay);
    }

    QAccessibleInterface *focusChild() const override
    {
        const QWidget *focus = QApplication::focusWidget();
        for (QWidget *overlay : Overlays()) {
            if (overlay == focus || overlay->isAncestorOf(focus))
                return QAccessible::queryAccessibleInterface(overlay);
        }
        return Own().focusChild();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (QWidget *overlay : Overlays()) {
            if (overlay->isVisible() &&
                QRect(overlay->mapToGlobal(QPoint()), overlay->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(overlay);
        }
        return Own().childAt(x, y);
    }

private:
    // Ours: every child widget but the engine's own, which draws the page. One named by what
    // it shows (the link status) is there only while shown: hidden, it has nothing to say.
    QList<QWidget *> Overlays() const
    {
        QList<QWidget *> overlays;
        for (QObject *child : m_view.children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (widget && !widget->isWindow() && widget != m_view.focusProxy() &&
                !widget->inherits("QQuickWidget") &&
                !(widget->isHidden() && widget->accessibleName().isEmpty()))
                overlays << widget;
        }
        return overlays;
    }

    QWidget &m_view;
};

} // namespace

TWebBrowser::TWebBrowser(QWidget *parent) : QWebEngineView(parent)
{
    toolkit::UseAccessible(
        new TBrowserAccessible(*this, QAccessible::queryAccessibleInterface(this)));
}

TWebBrowser::TEngineCall::TEngineCall(QObject *browser)
    : m_browser(qobject_cast<TWebBrowser *>(browser))
{
    if (m_browser)
        ++m_browser->m_engineCalls;
}

TWebBrowser::TEngineCall::~TEngineCall()
{
    if (m_browser && --m_browser->m_engineCalls == 0)
        emit m_browser->EngineCallsReturned();
}

TWebBrowser::~TWebBrowser() = default;

QWebEnginePage &TWebBrowser::MakePage(QWebEngineProfile &profile, TPromptsSource prompts)
{
    auto *page = new TBrowserPage(&profile, this, std::move(prompts));
    m_page = page;
    m_crashNotice = &page->CrashNotice();
    m_dialogs = &page->Dialogs();
    setPage(page);
    connect(page, &QWebEnginePage::titleChanged, this, &TWebBrowser::DocumentTitleChanged);
    connect(page, &QWebEnginePage::loadFinished, this, &TWebBrowser::LoadFinished);
    return *page;
}

void TWebBrowser::RefuseFilePages()
{
    if (m_page)
        static_cast<TBrowserPage *>(m_page)->RefuseFilePages();
}

bool TWebBrowser::RefusesFilePages() const
{
    return m_page && static_cast<TBrowserPage *>(m_page)->RefusesFilePages();
}

bool TWebBrowser::IsNetworkAddress(const QUrl &url)
{
    return url.scheme() == u"https" || url.scheme() == u"http";
}

void TWebBrowser::Navigate(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(trimmed);
    // It would run in whatever page is shown, with that page's rights.
    if (IsScriptAddress(trimmed, url))
        throw toolkit::EFailure(tr("Script addresses (javascript:) are not opened: they would "
                                   "run in the page that is shown."));
    if (m_page && url.isValid()) {
        m_crashNotice->Forget();
        MarkStartupStep("page asked");
        m_page->load(url);
    }
}

void TWebBrowser::Trigger(QWebEnginePage::WebAction action)
{
    if (m_page)
        m_page->triggerAction(action);
}

QString TWebBrowser::LocationURL() const
{
    if (!m_page)
        return {};
    const QUrl stopped = m_crashNotice->Url();
    const QUrl location = stopped.isEmpty() ? m_page->url() : stopped;
    if (location.toString().compare(u"about:blank", Qt::CaseInsensitive) == 0)
        return {};
    return DisplayAddress(location);
}

void TWebBrowser::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
    m_focusAfterLoad = true;
}

void TWebBrowser::LoadFinished()
{
    if (!std::exchange(m_focusAfterLoad, false))
        return;
    // Unless the person has put the focus somewhere else meanwhile.
    const QWidget *focus = QApplication::focusWidget();
    QWidget *render = focusProxy();
    if (!render || (focus && focus != this && !isAncestorOf(focus)))
        return;
    // The widget may hold Qt's focus without the engine's page having been told: given anew.
    if (render->hasFocus())
        render->clearFocus();
    render->setFocus(Qt::OtherFocusReason);
}

bool TWebBrowser::focusNextPrevChild(bool next)
{
    const QWidget *focus = QApplication::focusWidget();
    QWidget *render = focusProxy();
    if (focus && (focus == this || isAncestorOf(focus))) {
        // When a page of another site takes over, the engine hides the widget that showed
        // the old one, which passes its focus on here: it goes with the page to the new one.
        if (!focus->isVisible()) {
            if (render && render != focus)
                render->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // The engine also hands the focus on by itself after such a change; only Tab and
        // Shift+Tab past the page's last field take it out of the page.
        if (focus == render && !(m_tools && m_tools->TakeTabOutOfPage()))
            return true;
    }
    return QWebEngineView::focusNextPrevChild(next);
}
