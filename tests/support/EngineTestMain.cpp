// The main of the engine's suites: the same empty home as every test process, and no JUCE
// initialisation, because the engine needs none (these binaries hold no message thread).
#include "support/FreshHome.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const mirra::test::FreshHome home;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
