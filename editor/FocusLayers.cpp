#include "editor/FocusLayers.h"

namespace tavrin
{
FocusLayers::FocusLayers (juce::Component& baseToUse) : base (baseToUse)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    base.addKeyListener (this);
}

FocusLayers::~FocusLayers()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    base.removeKeyListener (this);
    if (auto* c = guarded.getComponent())
        c->removeKeyListener (this);
}

void FocusLayers::open (juce::Component& layer, juce::Component& first)
{
    jassert (first.getWantsKeyboardFocus() && (&first == &layer || layer.isParentOf (&first)));
    layers.push_back ({ &layer, &first });
    if (first.isShowing())
        first.grabKeyboardFocus();
    guardReturningKeys();
}

bool FocusLayers::anyOpen() { return top() != nullptr; }

const FocusLayers::Layer* FocusLayers::top()
{
    while (! layers.empty())
    {
        const auto& newest = layers.back();
        // Shown: still on the base and visible (whether or not the window is on the screen).
        if (auto* layer = newest.layer.getComponent();
            layer != nullptr && newest.first != nullptr && layer->isVisible() && base.isParentOf (layer))
            return &newest;
        layers.pop_back();
        closedSinceKeys = true;
    }
    return nullptr;
}

void FocusLayers::guardReturningKeys()
{
    juce::Component* returning = nullptr;
    if (const auto* layer = top())
        if (auto* peer = base.getPeer())
            if (auto* c = peer->getLastFocusedSubcomponent(); c != &base && ! layer->holds (c))
                returning = c;

    if (guarded.getComponent() == returning)
        return;
    if (auto* c = guarded.getComponent())
        c->removeKeyListener (this);
    guarded = returning;
    if (returning != nullptr)
        returning->addKeyListener (this);
}

void FocusLayers::globalFocusChanged (juce::Component* focused)
{
    const auto* layer = top();
    guardReturningKeys();
    auto* peer = base.getPeer();
    if (peer == nullptr)
        return;

    // Keys in another window (a menu, a dialog, another program) are not ours to move; nor are
    // they while this window has lost the X focus (the library may not have heard yet).
    if ((focused != nullptr && focused->getPeer() != peer) || ! peer->isFocused())
        return;

    if (layer != nullptr)
    {
        closedSinceKeys = false;
        if (const auto first = layer->first; ! layer->holds (focused) && first->isShowing())
            first->grabKeyboardFocus();
        return;
    }

    if (std::exchange (closedSinceKeys, false) && focused != &base && base.isShowing())
        base.grabKeyboardFocus();
}

bool FocusLayers::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys that the open layer did not use go on (the base ignores them itself).
    const auto* layer = top();
    if (layer == nullptr || layer->holds (juce::Component::getCurrentlyFocusedComponent()))
        return false;

    // The key landed outside the layer: it is the layer's, and so are the keys from now on.
    const auto first = layer->first;
    first->grabKeyboardFocus();
    if (auto* peer = base.getPeer(); peer != nullptr && first != nullptr && first->hasKeyboardFocus (true))
        peer->handleKeyPress (key);
    return true;
}
} // namespace tavrin
