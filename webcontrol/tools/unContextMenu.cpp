#include "unContextMenu.h"

#include <QMenu>
#include <QWebEnginePage>
#include <QWebEngineView>

void ShowContextMenu(QWebEngineView &view, const QPoint &position,
                     const std::function<void()> &inspect)
{
    QMenu *menu = view.createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWebEnginePage *page = view.page();
    // There are no tabs here: both would only repeat "Open link in new window".
    menu->removeAction(page->action(QWebEnginePage::OpenLinkInNewTab));
    menu->removeAction(page->action(QWebEnginePage::OpenLinkInNewBackgroundTab));
    // The engine offers its own entry only while the tools are open; ours also opens them.
    menu->removeAction(page->action(QWebEnginePage::InspectElement));
    menu->addSeparator();
    QAction *action = menu->addAction(QMenu::tr("Inspect"));
    action->setObjectName(QStringLiteral("actInspect"));
    QObject::connect(action, &QAction::triggered, &view, inspect);
    menu->popup(view.mapToGlobal(position));
}
