#include "unPopupWindow.h"
#include "ui_unPopupWindow.h"

#include "unFailureReport.h"
#include "unWebBrowser.h"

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

} // namespace

TfrmPopup::TfrmPopup(TWebBrowser &opener, QWebEngineProfile *profile)
    : QWidget(opener.window(), Qt::Window), ui(std::make_unique<Ui::TfrmPopup>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    ui->WebBrowser->SetProfile(profile);
    QWebEnginePage *page = ui->WebBrowser->page();
    connect(page, &QWebEnginePage::windowCloseRequested, this,
            [this] { toolkit::Handle([this] { close(); }); });
    connect(page, &QWebEnginePage::geometryChangeRequested, this,
            [this](const QRect &geometry) { toolkit::Handle([&] { PlacePage(geometry); }); });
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

    QSize size(std::max(page.width(), MinimumPageSide),
               std::max(page.height(), MinimumPageSide) + chrome);
    size = size.boundedTo(available.size() - frameSize);
    const QSize outer = size + frameSize;
    QPoint position = page.topLeft();
    position.setX(
        std::clamp(position.x(), available.left(), available.right() - outer.width() + 1));
    position.setY(
        std::clamp(position.y(), available.top(), available.bottom() - outer.height() + 1));
    resize(size);
    move(position);
}

void TfrmPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_shown) {
        m_shown = true;
        // Placed again once the frame is known.
        QTimer::singleShot(0, this,
                           [this] { toolkit::Handle([this] { PlacePage(m_requested); }); });
    }
}

void TfrmPopup::WebBrowserDocumentTitleChanged(const QString &ADocumentTitle)
{
    toolkit::Handle([&] {
        setWindowTitle(ADocumentTitle.isEmpty() ? ui->WebBrowser->LocationURL() : ADocumentTitle);
    });
}

void TfrmPopup::WebBrowserUrlChanged(const QUrl & /*AUrl*/)
{
    toolkit::Handle([this] { ui->edtAddress->setText(ui->WebBrowser->LocationURL()); });
}
