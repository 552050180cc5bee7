// Runs the tests of one test program of the core, with the settings kept in a private temporary folder.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const testsupport::PrivateConfigHome home;
    if (!home.valid())
        return EXIT_FAILURE;
    return RUN_ALL_TESTS();
}
