// The program's entry: start-up in a fixed order, the event loop, and the end.

#include "unAhead.h"
#include "unApplication.h"
#include "unBrowserProfile.h"
#include "unDialogs.h"
#include "unHistoryStart.h"
#include "unKelmPreviewBrowser.h"
#include "unStart.h"
#include "unStartupMarks.h"
#include "unStyles.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    MarkStartupStep("main");
    // Before the first thread: the environment is not touched after this.
    TStart start(argc, argv);
    // A long history is read beside the start of the toolkit and of the engine, on the core they
    // leave idle at first; the window takes what was read.
    auto history =
        std::make_unique<THistoryStart>(TfrmKelmPreviewBrowser::HistoryFileName.toString());
    ReadFontConfigurationAhead();
    QApplication application(start.Argc(), start.Argv());
    MarkStartupStep("application");
    ConnectSessionBusAhead();
    QApplication::setApplicationName(QStringLiteral("TamberlyPreviewBrowser"));
    QApplication::setApplicationVersion(QStringLiteral(TAMBERLY_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Halden Tamberly"));
    QApplication::setDesktopFileName(QStringLiteral(TAMBERLY_DESKTOP_FILE));
    toolkit::SetApplicationIcon(QStringLiteral(":/images/mainicon.png"));
    toolkit::InstallFontSubstitutes();

    TStyleManager::TrySetStyle(QStringLiteral("Sky 2"));
    toolkit::SetApplicationTitle(QStringLiteral("Tamberly Preview Browser"));
    MarkStartupStep("style");

    // The engine profile outlives every page, the window's and those of the windows it owns.
    TBrowserProfile profile;
    // TStart settled the environment, which the engine's work ahead reads.
    profile.AllowWorkAhead();
    // Lives as long as the application object; closing it ends the event loop.
    TfrmKelmPreviewBrowser window(profile, std::move(history));
    MarkStartupStep("window built");
    window.show();
    MarkStartupStep("window shown");
    if (const QString folder = profile.BusyFolder(); !folder.isEmpty()) {
        toolkit::ShowMessage(
            QStringLiteral("Another copy of the program is using the profile folder %1.\n\n"
                           "This copy uses a profile of its own until it ends: cookies, site "
                           "data and cache of this run are not kept.")
                .arg(QDir::toNativeSeparators(folder)));
    }
    return QApplication::exec();
}
