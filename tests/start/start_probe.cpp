// The program's start as far as the engine's first page, on an address given first: reports
// on standard output what that page sees of shared workers, and every variable that start-up
// changed, split at the moment before the first thread.

#include "unBrowserProfile.h"
#include "unStart.h"
#include "unWebBrowser.h"

#include <QApplication>
#include <QMap>
#include <QTextStream>

#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

QMap<QByteArray, QByteArray> Environment()
{
    QMap<QByteArray, QByteArray> variables;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray line(*entry);
        const qsizetype equals = line.indexOf('=');
        variables.insert(line.left(equals), line.mid(equals + 1));
    }
    return variables;
}

// One line per variable that differs: "NAME=value", or "NAME" alone when it went.
QStringList Changes(const QMap<QByteArray, QByteArray> &before,
                    const QMap<QByteArray, QByteArray> &after)
{
    QStringList changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key(), "\x01") != it.value())
            changes << QString::fromLocal8Bit(it.key() + '=' + it.value());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changes << QString::fromLocal8Bit(it.key());
    }
    return changes;
}

} // namespace

int main(int argc, char *argv[])
{
    const auto atEntry = Environment();
    TStart start(argc, argv);
    const auto beforeThreads = Environment();
    QApplication application(start.Argc(), start.Argv());
    if (argc < 2)
        return 2;
    QTextStream out(stdout);

    TBrowserProfile profile(TBrowserProfile::TStorage::OffTheRecord);
    TWebBrowser browser;
    profile.Attach(browser);
    QObject::connect(&browser, &QWebEngineView::loadFinished, &browser, [&](bool ok) {
        if (!ok) {
            out << "page failed" << Qt::endl;
            QApplication::exit(1);
            return;
        }
        browser.page()->runJavaScript(u"typeof SharedWorker"_s, [&](const QVariant &type) {
            out << "shared-workers " << type.toString() << Qt::endl;
            const auto atEnd = Environment();
            for (const QString &change : Changes(atEntry, beforeThreads))
                out << "before-threads " << change << Qt::endl;
            for (const QString &change : Changes(beforeThreads, atEnd))
                out << "under-threads " << change << Qt::endl;
            QApplication::quit();
        });
    });
    browser.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
