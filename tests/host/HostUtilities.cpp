/*
 * Helpers for tests that load the built VST3 bundle through JUCE and look up its parameters by
 * their string ids.
 */
#include "host/HostUtilities.h"

#include "TestPaths.h"

namespace mirra::test
{
juce::String vst3ParameterId (const juce::String& id)
{
    // Hash of the string id with the sign bit cleared (JUCE's default, hosts dislike negative ids).
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    const auto wanted = vst3ParameterId (id);
    // A hosted parameter reports its numeric id as text, so the string id is hashed the same way
    // before comparing. Parameters that are not HostedAudioProcessorParameter are skipped, and
    // nullptr means no match.
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted != nullptr && hosted->getParameterID() == wanted)
            return p;
    return nullptr;
}

void Vst3Host::SetUp()
{
    const juce::File bundle (juce::File (MIRRA_VST3_BUNDLE).getFullPathName());
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());
    // Exactly one plugin description must be in the bundle before it is loaded at 48 kHz with
    // 512-sample blocks.
    ASSERT_EQ (descriptions.size(), 1);
    plugin = load();
    ASSERT_NE (plugin, nullptr);
}

std::unique_ptr<juce::AudioPluginInstance> Vst3Host::load()
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
    // A loading error is recorded as a test failure, but the instance is still returned, and it
    // may be null.
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace mirra::test
