#pragma once

#include <QObject>
#include <QTimer>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

class TWebBrowser;

// Closing a window first asks its page whether it may go, so a page with unsaved work can put
// its leaving question to the person; the window closes once the page agrees, or when it has
// not answered in time. A page that waits on a dialog of its own cannot be asked: its window
// then closes at once, the dialog with it.
class TPageClosing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageClosing)

public:
    // How long a page may take to answer before its window closes all the same, unless the
    // person is being asked meanwhile.
    static constexpr int AnswerTimeout = 4000;

    // With pageMayClose, the page's window.close() closes the window too.
    TPageClosing(QWidget &window, TWebBrowser &browser, bool pageMayClose);

    void CloseWithoutAsking();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PageClosed();
    void NoAnswer();

    QWidget &m_window;
    TWebBrowser &m_browser;
    QTimer m_timeout;
    bool m_pageMayClose;
    bool m_asking = false;
    bool m_closing = false;
};
