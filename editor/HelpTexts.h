#pragma once

#include <juce_core/juce_core.h>

class MirraProcessor;

// The editor's short help texts: every tip is a title in capitals, " · " and a sentence or two.
namespace sarvik::ui
{
// title + " · " + text.
juce::String joinTip (const char* title, const char* text);

// The tip of a mode (0..9, the "mode" parameter's choice index); empty for any other index.
juce::String modeTip (int index);

// The tip of a parameter; empty for an ID that has none (IDs are case-sensitive).
juce::String tipFor (const juce::String& paramID);

// The parameter's current value as text, or "?" when the processor has no such parameter.
juce::String valueText (MirraProcessor& processor, const juce::String& paramID);

// The setup summary "Copy system info" puts on the clipboard: the system lines, one
// "Setup:" line with the main settings, and where the settings and the log live.
juce::String supportInfo (MirraProcessor& processor);
} // namespace sarvik::ui
