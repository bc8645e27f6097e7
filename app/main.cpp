#include "seriell.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Tfm_main fm_main;
    fm_main.show();
    return application.exec();
}
