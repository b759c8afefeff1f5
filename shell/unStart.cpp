/*
 * Copies the command line into a list of its own, lets the platform and engine steps add to that
 * list or to the environment, and only then builds the C-style argument array from it. Both steps
 * may change m_arguments, so they have to come before the pointers are taken. Values already
 * present in the environment win over the defaults here.
 */
#include "unStart.h"

#include "unBrowserProfile.h"
#include "unRendering.h"

#include <QLoggingCategory>

namespace {

constexpr char EngineFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr QByteArrayView EngineArgsMark = "--webEngineArgs";

void SetUnlessSet(const char *name, const QByteArray &value)
{
    // A variable set to an empty value counts as set and stays empty.
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

bool ChosePlatform(const QByteArrayList &arguments)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    // Qt reads its own options up to the engine's; the engine's own may be anything.
    for (const QByteArray &argument : arguments) {
        if (argument == EngineArgsMark)
            break;
        if (argument == "-platform" || argument == "--platform" ||
            argument.startsWith("-platform=") || argument.startsWith("--platform="))
            return true;
    }
    return false;
}

} // namespace

TStart::TStart(int argc, char *argv[])
{
    for (int i = 0; i < argc; ++i)
        m_arguments << QByteArray(argv[i]);
    ChooseRenderingPath();
    QuietSoftwarePathNotes();
    // The engine lists its set-up at every start, meant for whoever debugs it; the person's
    // QT_LOGGING_RULES, read after these, can still ask for it.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    ChoosePlatform();
    PassEngineSwitches();
#ifdef Q_OS_LINUX
    SetUnlessSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    SetUnlessSet("force_s3tc_enable", "true");
#endif
    m_argc = int(m_arguments.size());
    // The pointers lead into the byte arrays' own buffers, so m_arguments must not change from
    // here on.
    for (QByteArray &argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
}

void TStart::ChoosePlatform()
{
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsEmpty("DISPLAY") || ChosePlatform(m_arguments))
        return;
    // Right after the program's name, or at 0 when argc was 0. Inserting the value first, then the
    // option at the same index, gives "prog -platform xcb ...".
    const qsizetype first = qMin<qsizetype>(1, m_arguments.size());
    m_arguments.insert(first, QByteArrayLiteral("xcb"));
    m_arguments.insert(first, QByteArrayLiteral("-platform"));
#endif
}

void TStart::PassEngineSwitches()
{
    const QStringList switches = TBrowserProfile::EngineSwitches();
    if (qEnvironmentVariableIsSet(EngineFlags)) {
        QByteArray flags = qgetenv(EngineFlags);
        for (const QString &engineSwitch : switches) {
            // Whole switches are compared: "--a=1" does not keep "--a=2" from being added.
            if (!flags.split(' ').contains(engineSwitch.toLatin1()))
                flags += (flags.isEmpty() ? "" : " ") + engineSwitch.toLatin1();
        }
        qputenv(EngineFlags, flags);
        return;
    }
    if (!m_arguments.contains(EngineArgsMark))
        m_arguments << EngineArgsMark.toByteArray();
    for (const QString &engineSwitch : switches)
        m_arguments << engineSwitch.toLatin1();
}
