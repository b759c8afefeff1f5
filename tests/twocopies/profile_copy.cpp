// One copy of the browser on the profile folder of whatever home it is given, as the program
// makes it: reports on standard output what it decided and what the page it loads sees (its
// cookies and what it keeps in local storage), and
// ends as the program does when "quit" comes on standard input.

#include "unBrowserProfile.h"
#include "unWebBrowser.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWebEngineProfile>

#include <unistd.h>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QTextStream out(stdout);
    const auto report = [&out](const QString &line) { out << line << Qt::endl; };

    TBrowserProfile profile;
    TWebBrowser browser;
    browser.SetUserDataFolder(u"%LOCALAPPDATA%\\bds.exe.WebView2"_s);
    profile.Attach(browser);
    report(profile.BusyFolder().isEmpty()
               ? u"decision kept "_s + profile.Engine()->persistentStoragePath()
               : u"decision busy "_s + profile.BusyFolder());

    QObject::connect(&browser, &QWebEngineView::loadFinished, &browser, [&](bool ok) {
        if (!ok) {
            report(u"page failed"_s);
            return;
        }
        browser.page()->runJavaScript(
            u"document.cookie + ' ' + localStorage.getItem('who')"_s,
            [&](const QVariant &cookie) { report(u"page "_s + cookie.toString()); });
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0 || qstrncmp(line, "quit", 4) == 0)
            QApplication::quit();
    });
    browser.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
