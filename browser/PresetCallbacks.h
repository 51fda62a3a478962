#pragma once

#include "browser/PresetBrowser.h"

class MirraProcessor;

namespace sarvik::ui
{
// The browser's callbacks that reach the preset store and the platform of one processor. The
// bundle holds the processor by reference and must not outlive it.
tavrin::PresetBrowser::Callbacks presetCallbacks (MirraProcessor& processor);

// The colours of a character chip, by its text.
tavrin::PresetBrowser::ChipLook chipLookFor (const juce::String& character);
} // namespace sarvik::ui
