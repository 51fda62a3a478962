/*
 * Finds panel images and the layout document among the embedded files. Images go through a
 * per-panel cache keyed by file name, which sits in front of JUCE's image cache. The layout is
 * parsed on the first request and kept for the rest of the process.
 */
#include "editor/PanelResources.h"

#include "editor/EmbeddedFiles.h"

namespace sarvik::ui
{
juce::Image panelImage (std::map<juce::String, juce::Image>& cache,
                        const juce::String& base,
                        const juce::String& extension,
                        bool use2x)
{
    const auto name = base + (use2x ? "_2x." : "_1x.") + extension;

    // A cached null image is returned as well, so a missing file is looked up only once per cache.
    if (const auto cached = cache.find (name); cached != cache.end())
        return cached->second;

    juce::Image image;
    const auto file = tavrin::embedded::find (tavrin::embedded::panel(), name);

    // Keyed by the address of the bytes: a second panel reuses the decoded pixels.
    if (file.exists() && file.size >= 5)
        image = juce::ImageCache::getFromMemory (file.data, file.size);

    // emplace stores the image even when it is null.
    cache.emplace (name, image);
    return image;
}

const juce::var& panelLayout()
{
    // A function-local static: the lambda runs once, on the first call, even when several threads
    // call at the same time.
    static const juce::var layout = []
    {
        const auto file = tavrin::embedded::find (tavrin::embedded::panel(), "ui_layout.json");
        if (! file.exists())
            return juce::var();

        return juce::JSON::parse (juce::String::fromUTF8 (file.data, file.size));
    }();

    return layout;
}
} // namespace sarvik::ui
