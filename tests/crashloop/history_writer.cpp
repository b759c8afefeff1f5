// The crash loop's writer: takes the history in the working folder and adds one entry after the
// other, saving after each, until it is killed. Entry i is "https://example.com/page/i", so
// every whole list is known. After every save it prints the number of entries saved.
//
//   --once               save once and end

#include "unAddressHistory.h"
#include "unFailure.h"

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else {
            std::fprintf(stderr, "usage: history_writer [--once]\n");
            return 2;
        }
    }

    try {
        const QString fileName = u"adressen.txt"_s;
        TAddressHistory history;
        history.LoadFromFile(fileName);
        for (;;) {
            history.Add(u"https://example.com/page/"_s + QString::number(history.rowCount()));
            history.SaveToFile(fileName);
            // One write of a few bytes: it reaches the pipe whole or not at all.
            std::printf("%d\n", history.rowCount());
            std::fflush(stdout);
            if (once)
                return 0;
        }
    } catch (const toolkit::EFailure &failure) {
        std::fprintf(stderr, "history_writer: %s\n", failure.what());
        return 1;
    }
}
