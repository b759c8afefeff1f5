#include "unPageClosing.h"

#include "unPageDialogs.h"
#include "unWebBrowser.h"

#include <QDialog>
#include <QEvent>
#include <QWidget>

TPageClosing::TPageClosing(QWidget &window, TWebBrowser &browser, bool pageMayClose)
    : QObject(&window), m_window(window), m_browser(browser), m_pageMayClose(pageMayClose)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(AnswerTimeout);
    connect(&m_timeout, &QTimer::timeout, this, &TPageClosing::NoAnswer);
    connect(browser.page(), &QWebEnginePage::windowCloseRequested, this, &TPageClosing::PageClosed);
    connect(browser.PageDialogs(), &TPageDialogs::LeaveRefused, this, [this] {
        m_asking = false;
        m_timeout.stop();
    });
    window.installEventFilter(this);
}

void TPageClosing::CloseWithoutAsking()
{
    m_asking = false;
    m_timeout.stop();
    // The dialogs' event loops return before the window and its page can go.
    for (QDialog *dialog : m_window.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
        dialog->reject();
    m_closing = true;
    m_window.close();
    m_closing = false;
}

bool TPageClosing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::Close || m_closing)
        return QObject::eventFilter(watched, event);
    event->ignore();
    if (m_asking)
        return true; // the page is being asked already
    if (m_browser.InEngineCall() || !m_browser.HasPage()) {
        // Not from inside the close under way.
        QMetaObject::invokeMethod(this, &TPageClosing::CloseWithoutAsking, Qt::QueuedConnection);
        return true;
    }
    m_asking = true;
    m_timeout.start();
    m_browser.page()->triggerAction(QWebEnginePage::RequestClose);
    return true;
}

void TPageClosing::PageClosed()
{
    // Our own question answered, or the page's window.close().
    if (m_asking || m_pageMayClose)
        CloseWithoutAsking();
}

void TPageClosing::NoAnswer()
{
    // The person may be reading the page's leaving question: theirs is the answer then.
    if (m_browser.InEngineCall())
        m_timeout.start();
    else if (m_asking)
        CloseWithoutAsking();
}
