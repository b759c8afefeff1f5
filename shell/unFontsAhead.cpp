#include "unFontsAhead.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#ifdef TAMBERLY_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

void ReadFontConfigurationAhead()
{
#ifdef TAMBERLY_HAS_FONTCONFIG
    // The pool waits for it when the program ends.
    if (QThread::idealThreadCount() > 2)
        (void)QtConcurrent::run([] { FcInit(); });
#endif
}
