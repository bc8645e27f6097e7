#include "commandline.h"
#include "seriell.h"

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
    // There is no show command from the starting program on Linux; the window opens in its
    // normal state, and on Windows the system applies the show command of the start itself.
    fm_main.show();
    return application.exec();
}
