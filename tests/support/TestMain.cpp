// Starts the application object offscreen, with the settings kept in a
// private temporary folder, and runs the tests of one test program.

#include "qt/Application.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const testsupport::PrivateConfigHome home;
    if (!home.valid())
        return EXIT_FAILURE;

    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
