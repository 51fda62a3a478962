#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mirra::test
{
// Runs every message already waiting on the queue (modal loops are off in the product).
void pumpMessages();

// <build dir>/screenshots, created on first use.
juce::File screenshotFolder();
void saveScreenshot (const juce::Image&, const juce::String& fileName);
} // namespace mirra::test
