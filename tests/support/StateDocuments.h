#pragma once

#include <juce_core/juce_core.h>

namespace mirra::test
{
// A copy of a plug-in state document with the mix at the given value and controller 7 bound to
// the given parameter, its only binding.
inline juce::XmlElement mixAndController7BoundTo (const juce::XmlElement& state, const char* parameterId, double mix)
{
    juce::XmlElement copy (state);
    for (auto* param : copy.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "mix")
            param->setAttribute ("value", mix);
    copy.deleteAllChildElementsWithTagName ("MIDI");
    auto* cc = copy.createNewChildElement ("MIDI")->createNewChildElement ("CC");
    cc->setAttribute ("cc", 7);
    cc->setAttribute ("param", parameterId);
    return copy;
}
} // namespace mirra::test
