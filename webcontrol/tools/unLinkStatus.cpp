#include "unLinkStatus.h"

#include <QEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

TLinkStatus::TLinkStatus(QWebEngineView &view) : QLabel(&view), m_view(view)
{
    setObjectName(QStringLiteral("lblLinkStatus"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setMargin(2);
    setTextFormat(Qt::PlainText);
    hide();
    // The link is gone with its page; the engine may still report it once the next page
    // is there, so that is checked again below.
    connect(&view, &QWebEngineView::loadStarted, this, &QWidget::hide);
    connect(&view, &QWebEngineView::urlChanged, this, &QWidget::hide);
    connect(&view, &QWebEngineView::loadFinished, this, &QWidget::hide);
    view.installEventFilter(this);
}

bool TLinkStatus::eventFilter(QObject *watched, QEvent *event)
{
    // The engine says nothing when the pointer leaves the page over a link.
    if (watched == &m_view && event->type() == QEvent::Leave)
        hide();
    return false;
}

void TLinkStatus::LinkHovered(const QString &url)
{
    // A link is under the pointer only while the pointer is over the page.
    if (url.isEmpty() || !m_view.rect().contains(m_view.mapFromGlobal(QCursor::pos()))) {
        hide();
        return;
    }
    m_url = m_form ? m_form(QUrl(url)) : url;
    show();
    emit Changed();
}

void TLinkStatus::Place(int bottom)
{
    if (isHidden())
        return;
    const QRect area = m_view.rect();
    const QFontMetrics metrics = fontMetrics();
    const int frame = 2 * (frameWidth() + margin()) + 2;
    // Long addresses keep their start and end, which tell most about where they lead.
    const QString text =
        metrics.elidedText(m_url, Qt::ElideMiddle, std::max(area.width() / 2 - frame, 1));
    setText(text);
    const QSize size(metrics.horizontalAdvance(text) + frame, metrics.height() + frame);
    QRect place(QPoint(0, bottom - size.height()), size);
    // Out of the pointer's way, as the link under it may be down there.
    if (place.contains(m_view.mapFromGlobal(QCursor::pos())))
        place.moveRight(area.right());
    setGeometry(place);
    raise();
}
