#pragma once

#include <juce_core/juce_core.h>

namespace tavrin::online
{
// What a verified feed offers when its version is newer than ours.
struct UpdateInfo
{
    juce::String latest;
    juce::String released;
    juce::String download;
    juce::StringArray notes;
    bool critical = false;

    // Only a link the desktop opener would accept earns a download button.
    bool hasDownloadLink() const;

    void swap (UpdateInfo& other) noexcept;
};

inline void swap (UpdateInfo& a, UpdateInfo& b) noexcept { a.swap (b); }

// -1, 0 or 1: dot-separated fields compared by their leading integers, missing fields as 0.
int compareVersions (const juce::String& a, const juce::String& b);
} // namespace tavrin::online
