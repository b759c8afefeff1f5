#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

#include "unBrowserKeys.h"
#include "unPrinting.h"

QT_BEGIN_NAMESPACE
class QWebEngineView;
QT_END_NAMESPACE

class TFindBar;
class TLinkStatus;
class TZoom;
class TfrmDevTools;

// What a browser does around the page that the engine leaves to its embedder: its keys, find
// in page, zoom, print, the link status, the context menu and the developer tools. Owned by
// the view it serves, made once the view has its page.
class TBrowserTools final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrowserTools)

public:
    // The prompts ask the person whatever the tools need to ask (the printer).
    TBrowserTools(QWebEngineView &view, TPromptsSource prompts);
    ~TBrowserTools() override;

    bool TakeTabOutOfPage() { return m_keys->TakeTabOutOfPage(); }

    void ShowFindBar();
    void ShowDevTools();
    // Opens the developer tools on the element of the last context menu.
    void Inspect();

    bool Printing() const { return m_printing->Printing(); }

    // Made on first use: most pages are never searched, and many a page is left before a link
    // is pointed at.
    TFindBar &FindBar();
    TLinkStatus &LinkStatus();
    // How the link status shows an address to the person.
    void SetAddressForm(std::function<QString(const QUrl &)> form);
    // The open developer tools' window, if any.
    TfrmDevTools *DevTools() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Run(TBrowserKeys::TCommand command);
    void WatchRenderWidget();
    void PlaceOverlays();

    QWebEngineView &m_view;
    TBrowserKeys *m_keys;
    TZoom *m_zoom;
    TPrinting *m_printing;
    TFindBar *m_findBar = nullptr;
    TLinkStatus *m_linkStatus = nullptr;
    std::function<QString(const QUrl &)> m_addressForm;
    QPointer<TfrmDevTools> m_devTools;
};
