/*
 * Records the address of a page whose process died, then replaces the page with a notice from the
 * event loop. A non-empty m_url means that a notice is due or standing, and m_shown that it was
 * put up. Forgetting or reloading the address before the event loop runs cancels the notice.
 */
#include "unCrashNotice.h"

#include "unAddresses.h"

#include <QTimer>
#include <QWebEnginePage>

#include <utility>

TCrashNotice::TCrashNotice(QWebEnginePage &page) : QObject(&page), m_page(page)
{
    // Once the notice is up, whatever takes its place (back, forward, a reload) ends it.
    connect(&page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        // The notice itself arrives as a data: address, which must not end it.
        if (m_shown && url.scheme() != u"data") {
            m_shown = false;
            m_url.clear();
        }
    });
    connect(&page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    ProcessTerminated();
            });
}

void TCrashNotice::ProcessTerminated()
{
    // If the notice's own process dies too, the address already kept stays.
    if (m_url.isEmpty()) {
        const QUrl url = m_page.url();
        m_url = url.isEmpty() || url.scheme() == u"data" ? m_page.requestedUrl() : url;
    }
    // Not from inside the engine's own notice of the death.
    QTimer::singleShot(0, this, &TCrashNotice::Show);
}

bool TCrashNotice::Reload()
{
    if (m_url.isEmpty())
        return false;
    // Emptied before the load starts, so a pending Show() does nothing and a second Reload()
    // returns false.
    m_page.load(std::exchange(m_url, QUrl()));
    return true;
}

void TCrashNotice::Show()
{
    if (m_url.isEmpty())
        return; // another address was opened meanwhile
    const QString title = tr("This page stopped working");
    // Escaped because it goes into markup, where an & or < would be read as HTML.
    const QString address = DisplayAddress(m_url).toHtmlEscaped();
    const QString explanation = tr("Something went wrong while showing %1. Refresh to load it "
                                   "again.")
                                    .arg(u"<b>" + address + u"</b>");
    m_shown = true;
    m_page.setHtml(u"<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                   u"</title></head><body style=\"font-family: sans-serif; margin: 2em\"><h2>" +
                   title + u"</h2><p>" + explanation + u"</p></body></html>");
}
