// The program's start as far as the engine's first page, on an address given first: reports
// on standard output what that page sees of shared workers, how many zygotes the engine
// started, every variable that start-up changed, split at the moment before the first thread,
// and every call that changed the environment after that moment, even one that put the old
// value back.

#include "unBrowserProfile.h"
#include "unStart.h"
#include "unWebBrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTextStream>

#include <atomic>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

// The probe's own setenv, unsetenv and putenv stand before the C library's for every library
// of the process: once threads may run, each call is noted.
std::atomic<bool> watching = false;
std::mutex noted;
QByteArrayList callsUnderThreads;

void Note(const char *what, const char *name)
{
    if (!watching)
        return;
    const std::lock_guard lock(noted);
    const QByteArray variable(name);
    const qsizetype equals = variable.indexOf('=');
    callsUnderThreads << QByteArray(what) + ' ' + (equals < 0 ? variable : variable.left(equals));
}

template <typename Function> Function Real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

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

// The engine's processes that this one started with "--type=zygote".
int Zygotes()
{
    int zygotes = 0;
    const QByteArray self = QByteArray::number(getpid());
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so count from its end.
        const QByteArray line = stat.readAll();
        if (line.mid(line.lastIndexOf(')') + 2).split(' ').value(1) != self)
            continue;
        QFile commandLine(u"/proc/%1/cmdline"_s.arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) &&
            commandLine.readAll().split('\0').contains("--type=zygote"))
            ++zygotes;
    }
    return zygotes;
}

} // namespace

extern "C" int setenv(const char *name, const char *value, int overwrite)
{
    Note("setenv", name);
    static const auto real = Real<int (*)(const char *, const char *, int)>("setenv");
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char *name)
{
    Note("unsetenv", name);
    static const auto real = Real<int (*)(const char *)>("unsetenv");
    return real(name);
}

extern "C" int putenv(char *string)
{
    Note("putenv", string);
    static const auto real = Real<int (*)(char *)>("putenv");
    return real(string);
}

int main(int argc, char *argv[])
{
    const auto atEntry = Environment();
    TStart start(argc, argv);
    const auto beforeThreads = Environment();
    watching = true;
    QApplication application(start.Argc(), start.Argv());
    if (argc < 2)
        return 2;
    QTextStream out(stdout);
    // Other messages still reach standard error, whatever start-up leaves out.
    qWarning("probe: a warning of its own");

    TBrowserProfile profile(TBrowserProfile::TStorage::OffTheRecord);
    TWebBrowser browser;
    profile.Attach(browser);
    QObject::connect(&browser, &QWebEngineView::loadFinished, &browser, [&](bool ok) {
        if (!ok) {
            out << "page failed" << Qt::endl;
            QApplication::exit(1);
            return;
        }
        browser.page()->runJavaScript(
            u"[typeof SharedWorker, typeof showSaveFilePicker]"_s, [&](const QVariant &types) {
                out << "shared-workers " << types.toList().value(0).toString() << Qt::endl;
                out << "file-pickers " << types.toList().value(1).toString() << Qt::endl;
                out << "zygotes " << Zygotes() << Qt::endl;
                const auto atEnd = Environment();
                for (const QString &change : Changes(atEntry, beforeThreads))
                    out << "before-threads " << change << Qt::endl;
                for (const QString &change : Changes(beforeThreads, atEnd))
                    out << "under-threads " << change << Qt::endl;
                const std::lock_guard lock(noted);
                for (const QByteArray &call : std::as_const(callsUnderThreads))
                    out << "call-under-threads " << call << Qt::endl;
                QApplication::quit();
            });
    });
    browser.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}
