#pragma once

#include <QObject>
#include <QUrl>

class QWebEnginePage;

// When a page's process dies, a short notice takes its place; the page that died is what
// the control reports and what a reload loads, until another page takes the notice's place.
class TCrashNotice final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCrashNotice)

public:
    explicit TCrashNotice(QWebEnginePage &page);

    // The page that died while the notice stands for it; empty otherwise.
    QUrl Url() const { return m_url; }
    // Loads the page that died, if the notice stands for it.
    bool Reload();
    // Another address was asked for: the notice no longer stands for anything.
    void Forget() { m_url.clear(); }

private:
    void ProcessTerminated();
    void Show();

    QWebEnginePage &m_page;
    QUrl m_url;
    bool m_shown = false;
};
