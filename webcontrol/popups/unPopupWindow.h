#pragma once

#include <QWidget>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmPopup;
}
QT_END_NAMESPACE

class TPageClosing;
class TWebBrowser;

// A page a page opened in a new window: its address, read-only, above the page, and the
// page's title as caption. A window of its own that stays when its opener's window closes,
// as in every browser: all belong to the window whose page opened the first. Closing it asks
// its page first, and it is gone once closed.
class TfrmPopup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPopup)

public:
    // Attach gives the control its page and hangs the profile's answers on it.
    TfrmPopup(TWebBrowser &opener, const std::function<void(TWebBrowser &)> &attach);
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
