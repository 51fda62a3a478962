#pragma once

#include "online/UpdateInfo.h"

// The texts the editor shows for updates: the top-bar badge, the dialog and the status answers.
namespace tavrin::online
{
juce::String badgeText (bool updateAvailable, const UpdateInfo& info);
bool badgeKind (const juce::String& text);
juce::String updateAvailableTitle();
juce::String updateAvailableText (const UpdateInfo& info);
// What starts each note line of updateAvailableText.
juce::String noteBullet();
juce::String updateStatusText (int state);
juce::String statusSeparator();
} // namespace tavrin::online
