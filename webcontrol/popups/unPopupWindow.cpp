#include "unPopupWindow.h"
#include "ui_unPopupWindow.h"

#include "unForms.h"
#include "unPageClosing.h"
#include "unScreen.h"
#include "unWebBrowser.h"

#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>

#include <algorithm>

namespace {

// Below this a page is of no use to anyone.
constexpr int MinimumPageSide = 100;
// How far a new window sits from its opener, so the opener still shows.
constexpr int CascadeOffset = 24;

QWidget *OwnerFor(const TWebBrowser &opener)
{
    QWidget *window = opener.window();
    while (qobject_cast<TfrmPopup *>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace

TfrmPopup::TfrmPopup(TWebBrowser &opener, const std::function<void(TWebBrowser &)> &attach)
    : QWidget(OwnerFor(opener), Qt::Window), ui(std::make_unique<Ui::TfrmPopup>())
{
    ui->setupUi(this);
    attach(*ui->WebBrowser);
    m_closing = new TPageClosing(*this, *ui->WebBrowser, true);
    connect(ui->WebBrowser, &TWebBrowser::DocumentTitleChanged, this,
            &TfrmPopup::WebBrowserDocumentTitleChanged);
    connect(ui->WebBrowser, &QWebEngineView::urlChanged, this, &TfrmPopup::WebBrowserUrlChanged);
    QWebEnginePage *page = ui->WebBrowser->page();
    connect(page, &QWebEnginePage::geometryChangeRequested, this, &TfrmPopup::PlacePage);
    // As large as the opener's page, a little off its window, until the page asks otherwise.
    PlacePage(QRect(opener.window()->pos() + QPoint(CascadeOffset, CascadeOffset), opener.size()));
}

TfrmPopup::~TfrmPopup() = default;

TWebBrowser *TfrmPopup::Browser() const
{
    return ui->WebBrowser;
}

void TfrmPopup::PlacePage(const QRect &page)
{
    m_requested = page;
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const int chrome = ui->edtAddress->sizeHint().height() + layout()->spacing();

    // The frame is known once the window is shown; it has to fit on the screen as well.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());

    const QSize size(std::max(page.width(), MinimumPageSide),
                     std::max(page.height(), MinimumPageSide) + chrome);
    const QRect outer = toolkit::KeepWithin(QRect(page.topLeft(), size + frameSize), available);
    resize(outer.size() - frameSize);
    move(outer.topLeft());
}

void TfrmPopup::CloseWithoutAsking()
{
    m_closing->CloseWithoutAsking();
}

void TfrmPopup::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Not before the engine's calls of ours return, which would go on with a deleted page.
    if (ui->WebBrowser->InEngineCall())
        connect(ui->WebBrowser, &TWebBrowser::EngineCallsReturned, this, &QObject::deleteLater);
    else
        deleteLater();
}

void TfrmPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        // Placed again once the frame is known.
        QTimer::singleShot(0, this, [this] { PlacePage(m_requested); });
    }
}

void TfrmPopup::WebBrowserDocumentTitleChanged(const QString &title)
{
    setWindowTitle(
        toolkit::LiteralCaption(title.isEmpty() ? ui->WebBrowser->LocationURL() : title));
}

void TfrmPopup::WebBrowserUrlChanged()
{
    ui->edtAddress->setText(ui->WebBrowser->LocationURL());
}
