#include <gtest/gtest.h>
#include <QCoreApplication>

// The main of the tests of a library that links no widgets: an event loop for sockets and
// timers, and nothing of a display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
