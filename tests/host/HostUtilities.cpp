#include "host/HostUtilities.h"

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
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted != nullptr && hosted->getParameterID() == wanted)
            return p;
    return nullptr;
}
} // namespace mirra::test
