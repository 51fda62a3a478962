#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The one way the product hands something to the desktop: web links, the manual, folders.
// Nothing goes through a shell, and nothing handed over is ever executed.
namespace tavrin
{
// An https link of at most 2048 characters with a host, made only of the printable ASCII
// characters a URI may hold, less quotes, "$", backquote, backslash, "<" and ">".
bool isSafeLink (const juce::String& url);

// Opens a safe link in the user's browser. False when the link is refused or nothing started.
bool openLink (const juce::String& url);

// Opens an existing folder, or an existing regular file in the application the desktop
// associates with it. Executable files and desktop entries are refused, never run.
bool openPath (const juce::File& target);

// While one is alive, every accepted open is handed to the recorder and nothing starts.
class ScopedOpenerRecorder
{
public:
    explicit ScopedOpenerRecorder (std::function<void (const juce::String& target)> recorder);
    ~ScopedOpenerRecorder();

private:
    std::function<void (const juce::String&)> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedOpenerRecorder)
};

inline constexpr int maximumLinkLength = 2048;
} // namespace tavrin
