#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace mirra::test
{
// A mouse event at a point of the component, as the component itself would receive it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, false };
}

inline juce::MouseWheelDetails wheel (float deltaX, float deltaY) { return { deltaX, deltaY, false, false, false }; }
} // namespace mirra::test

namespace juce
{
// Readable failures for lists of names.
inline void PrintTo (const StringArray& array, std::ostream* os) { *os << "[" << array.joinIntoString (" | ") << "]"; }
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text << '"'; }
} // namespace juce
