#pragma once

#include "browser/AboutCard.h"

#include <memory>

namespace tavrin::online
{
class UpdateChecker;
}

namespace sarvik::ui
{
tavrin::AboutInfo aboutInfo();

tavrin::AboutUpdate aboutUpdate();
tavrin::AboutUpdate aboutUpdate (tavrin::online::UpdateChecker& checker);

// Opens the local PDF manual from the first folder that has one, then always the online
// manual page. The folders are searched in order; each holds "Tavrin DSP/MIRRA-46/<file>".
void openManual();
void openManual (const juce::Array<juce::File>& searchFolders);

// The user's Documents folder, then the per-user data folder the Linux install fills
// ($XDG_DATA_HOME, else ~/.local/share).
juce::Array<juce::File> manualSearchFolders();
juce::String manualFileName();
juce::String manualPageUrl();
juce::String websiteUrl();

// A logo built from the embedded SVG of that exact file name; null when there is none.
std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& embeddedFileName);
} // namespace sarvik::ui
