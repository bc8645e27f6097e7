#include "seriell.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Ties the window to quorvel.desktop (its icon and name) where the desktop matches windows
    // by that file's name. No display name is set: it would be appended to the window caption.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    Tfm_main fm_main;
    // There is no show command from the starting program on Linux; the window opens in its
    // normal state, and on Windows the system applies the show command of the start itself.
    fm_main.show();
    return application.exec();
}
