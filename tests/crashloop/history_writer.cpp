// The crash loop's writer: takes the history in the working folder and adds one entry after the
// other, saving after each, until it is killed. Its entry i is "https://example.com/NAME/i", so
// every whole list is known; it goes on from the entries of its name the file holds. After
// every save it prints how many entries of its name it has saved.
//
//   --once               save once and end
//   --name NAME          the name in its entries (default: page)
//   --turns              save each time a line arrives on standard input; end at its end

#include "unFailure.h"
#include "unHistoryStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    bool once = false;
    bool turns = false;
    QString name = u"page"_s;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (std::strcmp(argv[i], "--turns") == 0) {
            turns = true;
        } else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: history_writer [--once] [--name NAME] [--turns]\n");
            return 2;
        }
    }

    try {
        const QString fileName = u"adressen.txt"_s;
        const QString prefix = u"https://example.com/"_s + name + u'/';
        THistoryStore store;
        history::THistoryLines history = store.Load(fileName);
        const QStringList items = history.ToList();
        qsizetype saved = std::count_if(items.cbegin(), items.cend(), [&](const QString &item) {
            return item.startsWith(prefix);
        });
        for (;;) {
            if (turns) {
                int c = 0;
                while ((c = std::getchar()) != '\n') {
                    if (c == EOF)
                        return 0;
                }
            }
            history.append(prefix + QString::number(saved));
            history = store.Save(fileName, history);
            ++saved;
            // One write of a few bytes: it reaches the pipe whole or not at all.
            std::printf("%lld\n", qlonglong(saved));
            std::fflush(stdout);
            if (once)
                return 0;
        }
    } catch (const toolkit::EFailure &failure) {
        std::fprintf(stderr, "history_writer: %s\n", failure.what());
        return 1;
    }
}
