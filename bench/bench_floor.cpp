// The floor for start-up time and memory: the least a window around the engine does. One
// page on a persistent profile in the engine's own folder under HOME (kept from one start to
// the next, as the browser's is), a caption that follows the page's title, one https address
// loaded at start.
//
// bench_floor [address]   (default https://www.tamberly.com)

#include "unStartupMarks.h"

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    MarkStartupStep("main");
    QApplication application(argc, argv);
    MarkStartupStep("application");
    const QStringList arguments = QApplication::arguments();
    const QUrl address =
        QUrl::fromUserInput(arguments.size() > 1 ? arguments.at(1) : u"https://www.tamberly.com"_s);

    // Declared before the view, so the page is gone before its profile is released. The
    // cache inside the profile's folder, where the browser keeps its own.
    QWebEngineProfile profile(u"bench-floor"_s);
    profile.setCachePath(profile.persistentStoragePath() + u"/Cache");

    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    MarkStartupStep("page attached");
    QObject::connect(&view, &QWebEngineView::titleChanged, &view, [&view](const QString &title) {
        if (view.windowTitle() == u"Floor"_s)
            MarkStartupStep("title");
        view.setWindowTitle(title);
    });
    view.setWindowTitle(u"Floor"_s);
    view.resize(1002, 556);
    MarkStartupStep("page asked");
    view.load(address);
    view.show();
    MarkStartupStep("window shown");
    return QApplication::exec();
}
