// Every test process gets its own empty home: nothing a test does can read or write the
// user's real files. The folder is removed when the process ends.
#include "support/FreshHome.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const mirra::test::FreshHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
