#include "unRendering.h"

#include <QDir>
#include <QQuickWindow>

bool HasGpuDriver()
{
#ifdef Q_OS_LINUX
    // Every DRM driver that renders offers a render node; display-only ones do not.
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System)
                .isEmpty();
#else
    return true; // no cheap way to tell: keep what Qt chooses
#endif
}

void ChooseRenderingPath()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    if (!HasGpuDriver())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
