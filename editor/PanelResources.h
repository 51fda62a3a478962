#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace sarvik::ui
{
// The embedded panel image base + "_2x." + extension when use2x, else base + "_1x." +
// extension. The cache (one per panel) keeps every decoded image by file name, null images
// too, so a missing file is searched for once; the decoded pixels themselves are shared
// between panels through JUCE's image cache.
juce::Image panelImage (std::map<juce::String, juce::Image>& cache,
                        const juce::String& base,
                        const juce::String& extension,
                        bool use2x);

// The embedded "ui_layout.json", parsed once per process; a void var when it is missing.
const juce::var& panelLayout();
} // namespace sarvik::ui
