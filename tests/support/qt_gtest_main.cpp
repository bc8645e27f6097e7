#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char **argv)
{
    // Tests never need a display; a developer may still set another platform to watch them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
