#pragma once

#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmPopup;
}
class QWebEngineProfile;
QT_END_NAMESPACE

class TPageClosing;
class TWebBrowser;

// A page a page opened in a new window: its address, read-only, above the page, and the
// page's title as caption. A window of its own that stays when its opener's window closes,
// as in every browser: all belong to the window whose page opened the first. Closing it asks
// its page first, and it is gone once closed. Its control has its page; the profile's answers
// to what the page asks for are hung on it by whoever opens the window.
class TfrmPopup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPopup)

public:
    TfrmPopup(TWebBrowser &opener, QWebEngineProfile *profile);
    ~TfrmPopup() override;

    TWebBrowser *Browser() const;
    const Ui::TfrmPopup &Controls() const { return *ui; }

    // Puts the page area at the given screen rectangle, kept within the screen with the
    // window's frame and address field.
    void PlacePage(const QRect &page);
    void CloseWithoutAsking();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void WebBrowserDocumentTitleChanged(const QString &title);
    void WebBrowserUrlChanged();

    std::unique_ptr<Ui::TfrmPopup> ui;
    TPageClosing *m_closing;
    // The page area last asked for, in screen coordinates.
    QRect m_requested;
    bool m_shown = false;
};
