/*
 * Listens to the view's list of children and to the visibility of every child that is not one of
 * the view's own parts, and after each change decides again where the grip sits in the z-order.
 * update asks the grip provider every time, so a grip created or replaced later is still found.
 * The destructor removes the listeners from the view and from every watched layer still alive.
 */
#include "editor/ResizerUnderLayers.h"

#include <algorithm>

namespace tavrin
{
ResizerUnderLayers::ResizerUnderLayers (juce::Component& viewToWatch, std::vector<const juce::Component*> ownParts,
                                        std::function<juce::Component*()> gripToPlace)
    : view (viewToWatch), parts (std::move (ownParts)), grip (std::move (gripToPlace))
{
    view.addComponentListener (this);
}

ResizerUnderLayers::~ResizerUnderLayers()
{
    view.removeComponentListener (this);
    for (auto& layer : watched)
        if (auto* c = layer.getComponent())
            c->removeComponentListener (this);
}

bool ResizerUnderLayers::isLayer (const juce::Component& c) const
{
    // A layer is any child not listed in parts.
    return std::find (parts.begin(), parts.end(), &c) == parts.end();
}

bool ResizerUnderLayers::isCovered() const
{
    const auto& children = view.getChildren();
    // The view counts as covered as soon as one layer is visible; a hidden layer left on the view
    // does not count.
    return std::any_of (children.begin(), children.end(),
                        [this] (const juce::Component* c) { return isLayer (*c) && c->isVisible(); });
}

void ResizerUnderLayers::update()
{
    auto* corner = grip ? grip() : nullptr;
    if (corner == nullptr)
        return;

    const bool covered = isCovered();
    // When covered, the grip gives up always-on-top and goes to the back so the layer draws over
    // it; toFront(false) brings it back without taking keyboard focus.
    corner->setAlwaysOnTop (! covered);
    if (covered)
        corner->toBack();
    else
        corner->toFront (false);
}

// SafePointers to deleted layers read as null and are dropped before new children are looked at.
void ResizerUnderLayers::componentChildrenChanged (juce::Component&)
{
    // A layer may hide itself before it goes (the plate does), which its parent never hears of.
    watched.erase (std::remove (watched.begin(), watched.end(), nullptr), watched.end());
    for (auto* child : view.getChildren())
        if (isLayer (*child) && std::find (watched.begin(), watched.end(), child) == watched.end())
        {
            // Each new layer is listened to once, so its later visibility changes reach update.
            child->addComponentListener (this);
            watched.emplace_back (child);
        }
    update();
}

void ResizerUnderLayers::componentVisibilityChanged (juce::Component&)
{
    update();
}
} // namespace tavrin
