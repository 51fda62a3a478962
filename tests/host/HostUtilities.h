#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "support/MessagePump.h"

namespace mirra::test
{
// The product's own parameters, in its order; the wrapper adds hidden MIDI-controller ones.
inline const char* const productIds[] = { "mode", "amount", "toneLow", "toneHigh", "mix", "gain", "character",
                                          "bypass", "os", "autoGain", "headroom", "unitSerial", "tolerance" };

// The VST3 parameter id JUCE's wrapper derives from a parameter's string id.
juce::String vst3ParameterId (const juce::String& id);

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

// The built MIRRA-46.vst3, loaded through JUCE's VST3 hosting as a DAW would.
class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override;

    std::unique_ptr<juce::AudioPluginInstance> load();

    static void setPlain (juce::AudioProcessor& p, const char* id, float plainNormalised)
    {
        auto* param = findParameter (p, id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (plainNormalised);
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace mirra::test
