#include "unAhead.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#ifdef TAMBERLY_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#ifdef TAMBERLY_HAS_DBUS
#include <QDBusConnection>
#endif

// The pool waits for what runs on it when the program ends.

void ReadFontConfigurationAhead()
{
#ifdef TAMBERLY_HAS_FONTCONFIG
    if (QThread::idealThreadCount() > 2)
        (void)QtConcurrent::run([] { FcInit(); });
#endif
}

void ConnectSessionBusAhead()
{
#ifdef TAMBERLY_HAS_DBUS
    (void)QtConcurrent::run([] { (void)QDBusConnection::sessionBus(); });
#endif
}
