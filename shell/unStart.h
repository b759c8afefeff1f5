#pragma once

#include <QByteArrayList>
#include <QtGlobal>

#include <vector>

// What Qt's platform and the engine must see, settled in the program's first moment, before
// any thread: glibc's setenv and unsetenv are not safe while another thread reads the
// environment, and the engine's and the platform's threads do. So the few variables they read
// are set here once and kept for the run; the engine's switches and the platform's choice
// travel as the application's arguments instead.
//
// - The engine's switches (TBrowserProfile::EngineSwitches) follow "--webEngineArgs", after any
//   the person gave there; when the person set QTWEBENGINE_CHROMIUM_FLAGS the engine reads only
//   that, so they are added to it.
// - Where an X server is offered (DISPLAY) and the person chose no platform (QT_QPA_PLATFORM,
//   -platform), X11 is used, also on a Wayland session: there a window may keep itself on top
//   and place itself. Wayland alone: Qt's Wayland platform.
// - Page contents reach the accessibility bus (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY), unless
//   the person set it; the engine builds the pages' tree only once a reader asks.
// - The engine itself sets force_s3tc_enable as it starts, under its own threads; set first,
//   that write replaces a value instead of growing the environment's table.
// - The drawing path (ChooseRenderingPath), and no warning that it has no OpenGL, nor the
//   engine's list of its set-up.
class TStart final
{
    Q_DISABLE_COPY_MOVE(TStart)

public:
    TStart(int argc, char *argv[]);

    // For the application object, which keeps them: this outlives it.
    int &Argc() { return m_argc; }
    char **Argv() { return m_argv.data(); }
    const QByteArrayList &Arguments() const { return m_arguments; }

private:
    void ChoosePlatform();
    void PassEngineSwitches();

    QByteArrayList m_arguments;
    std::vector<char *> m_argv;
    int m_argc = 0;
};
