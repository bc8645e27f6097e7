#include "seriell.h"
#include "system/commandline.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The command line belongs to the program: Qt is given none of it, so it takes no options
    // from it (its environment variables still apply), and the settings file is chosen by the
    // arguments exactly as they were typed.
    const QStringList arguments = commandLineArguments(argc, argv);
    int programNameOnly = 1;
    QApplication application(programNameOnly, argv);
    // Ties the window to quorvel.desktop (its icon and name) where the desktop matches windows
    // by that file's name. No display name is set: it would be appended to the window caption.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    Tfm_main fm_main(StartInfo::fromApplication(arguments));
    // A window first shown minimized takes no activation, so it takes no focus either.
    switch (startShowCommand()) {
    case StartShow::Maximized:
        fm_main.showMaximized();
        break;
    case StartShow::MinimizedWithoutActivation:
        fm_main.showMinimized();
        break;
    case StartShow::Normal:
        fm_main.show();
        break;
    }
    return application.exec();
}
