#pragma once

#include <juce_core/juce_core.h>

namespace mirra::test
{
// The temporary folder that stands in for the user's home in this test process.
juce::File homeFolder();

// Documents and configuration folders inside that home, as JUCE resolves them.
juce::File documentsFolder();
juce::File configFolder();

// <build dir>/screenshots, created on first use: pictures for people to look at, never committed.
juce::File screenshotFolder();
} // namespace mirra::test
