#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tavrin
{
// Keeps the editor's corner grip under whatever is laid over its view (an overlay, the preset
// plate): while one shows, the grip goes behind the opaque view with the rest of the editor;
// once none does, it is back on top.
class ResizerUnderLayers : private juce::ComponentListener
{
public:
    // parts: the view's own children, which never cover the grip. grip may return null.
    ResizerUnderLayers (juce::Component& view, std::vector<const juce::Component*> parts,
                        std::function<juce::Component*()> grip);
    ~ResizerUnderLayers() override;

    void update();

private:
    bool isCovered() const;
    void componentChildrenChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    bool isLayer (const juce::Component&) const;

    juce::Component& view;
    // Layers listened to; one taken off the view may outlive this.
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
    const std::vector<const juce::Component*> parts;
    const std::function<juce::Component*()> grip;

    JUCE_DECLARE_NON_COPYABLE (ResizerUnderLayers)
};
} // namespace tavrin
