#include "unDevTools.h"

#include "unForms.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr QSize DefaultSize(900, 600);
// Beside the owner, so the page being inspected still shows.
constexpr QPoint OwnerOffset(48, 48);

} // namespace

TfrmDevTools::TfrmDevTools(QWebEnginePage &inspected, QWidget *owner)
    : QWidget(owner, Qt::Window), m_inspected(&inspected), m_toolsView(new QWebEngineView(this)),
      m_toolsPage(new QWebEnginePage(inspected.profile(), this))
{
    setObjectName(QStringLiteral("frmDevTools"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolsView);
    m_toolsView->setPage(m_toolsPage);
    resize(DefaultSize);
    if (owner) {
        move(owner->window()->pos() + OwnerOffset);
        owner->window()->installEventFilter(this);
    }

    inspected.setDevToolsPage(m_toolsPage);
    connect(&inspected, &QWebEnginePage::titleChanged, this, &TfrmDevTools::UpdateCaption);
    // The inspected page going away leaves nothing to inspect.
    connect(&inspected, &QObject::destroyed, this, &QWidget::close);
    connect(m_toolsPage, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    UpdateCaption();
}

TfrmDevTools::~TfrmDevTools()
{
    if (m_inspected && m_inspected->devToolsPage() == m_toolsPage)
        m_inspected->setDevToolsPage(nullptr);
}

bool TfrmDevTools::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the inspected page's window closes its tools.
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous())
        close();
    return false;
}

void TfrmDevTools::UpdateCaption()
{
    const QString title = m_inspected ? m_inspected->title() : QString();
    // The page's title as it is: a "[*]" in it is no modified-marker.
    setWindowTitle(toolkit::LiteralCaption(
        title.isEmpty() ? tr("Developer tools") : tr("Developer tools - %1").arg(title)));
}
