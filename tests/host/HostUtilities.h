#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessagePump.h"

namespace mirra::test
{
// The VST3 parameter id JUCE's wrapper derives from a parameter's string id.
juce::String vst3ParameterId (const juce::String& id);

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);
} // namespace mirra::test
