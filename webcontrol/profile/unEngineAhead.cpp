/*
 * Each function queues one task on Qt's global thread pool and returns without waiting; a failed
 * step is silently skipped, so callers cannot count on the result.
 */
#include "unEngineAhead.h"

#include <QFont>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <link.h>

#include <string>
#endif

void FindDefaultFontFamiliesAhead()
{
    QThreadPool::globalInstance()->start([] {
        QFont font;
        for (const QFont::StyleHint kind :
             {QFont::Serif, QFont::Fantasy, QFont::Cursive, QFont::SansSerif, QFont::Monospace}) {
            font.setStyleHint(kind);
            (void)font.defaultFamily();
        }
    });
}

void LoadCertificateModulesAhead()
{
#ifdef Q_OS_LINUX
    QThreadPool::globalInstance()->start([] {
        // RTLD_NOLOAD yields a handle only if the library is already mapped, so this never loads a
        // second NSS.
        void *nss = dlopen("libnss3.so", RTLD_LAZY | RTLD_NOLOAD);
        if (!nss)
            return;
        std::string folder;
        const link_map *library = nullptr;
        if (dlinfo(nss, RTLD_DI_LINKMAP, &library) == 0 && library && library->l_name) {
            folder = library->l_name;
            // "/usr/lib/libnss3.so" leaves "/usr/lib/"; without a slash, npos + 1 wraps to 0 and
            // empties the name, which ends the task below.
            folder.erase(folder.rfind('/') + 1);
        }
        dlclose(nss); // gives back this reference only: the engine holds the library
        if (folder.empty())
            return;
        for (const char *module : {"libsoftokn3.so", "libfreeblpriv3.so", "libnssckbi.so"})
            (void)dlopen((folder + module).c_str(), RTLD_LAZY | RTLD_LOCAL);
    });
#endif
}
