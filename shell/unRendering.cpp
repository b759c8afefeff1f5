#include "unRendering.h"

#include <QDir>
#include <QQuickWindow>

#include <cstdio>

namespace {

constexpr char GlIntegration[] = "QT_XCB_GL_INTEGRATION";

void LeaveOutNoOpenGlNotes(QtMsgType type, const QMessageLogContext &context,
                           const QString &message)
{
    if (type == QtWarningMsg &&
        (message.startsWith(u"No suitable graphics backend found") ||
         message.startsWith(u"QXcbIntegration: Cannot create platform OpenGL context")))
        return;
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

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
    if (HasGpuDriver())
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Nothing draws with OpenGL then: the X11 platform need not load it, which would bring in
    // the software rasteriser and take as long as the rest of the application's start. Read as
    // the platform starts, under running threads, so it stays set for the run.
    if (!qEnvironmentVariableIsSet(GlIntegration))
        qputenv(GlIntegration, "none");
}

void QuietSoftwarePathNotes()
{
    if (qgetenv(GlIntegration) == "none")
        qInstallMessageHandler(&LeaveOutNoOpenGlNotes);
}
