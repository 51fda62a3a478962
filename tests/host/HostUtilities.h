#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace mirra::test
{
// Runs the message loop until the condition holds or the deadline passes; true when it held.
// Only a wait for asynchronous work (timers, host callbacks), never a measurement.
bool pumpMessagesUntil (const std::function<bool()>& condition, int deadlineMs = 5000);

// The VST3 parameter id JUCE's wrapper derives from a parameter's string id.
juce::String vst3ParameterId (const juce::String& id);

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);
} // namespace mirra::test
