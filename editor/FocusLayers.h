#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tavrin
{
// Keeps the keys with what is open over a window (the overlay, the preset plate, the value box):
// the newest layer still shown owns them; when it closes they go to the one beneath, or to the
// window's base component once none is left.
//
// A layer often opens while its window has lost the X focus for a moment: a click on a popup
// menu gives the menu's own window the focus, and the item runs before the window gets it back.
// When it does, the library gives the keys back to whatever held them before the menu opened,
// and it may learn of that only together with the user's first key press. So the layer claims
// the keys again whenever they land outside it, and a key that reaches a part outside it first
// is handed to the layer.
class FocusLayers : private juce::FocusChangeListener,
                    private juce::KeyListener
{
public:
    explicit FocusLayers (juce::Component& base);
    ~FocusLayers() override;

    // layer owns the keys from now on while it is shown; first (the layer or a part of it that
    // wants the keys) takes them now and whenever they land outside the layer.
    void open (juce::Component& layer, juce::Component& first);
    // True while a layer is shown.
    bool anyOpen();

private:
    struct Layer
    {
        juce::Component::SafePointer<juce::Component> layer, first;

        bool holds (const juce::Component* c) const
        {
            auto* l = layer.getComponent();
            return l != nullptr && c != nullptr && (c == l || l->isParentOf (c));
        }
    };

    // The newest layer still shown, forgetting the ones closed since; null when none is.
    const Layer* top();
    // Listens to the part the library will give the keys to when the window gets them back,
    // while that part lies outside the open layer.
    void guardReturningKeys();
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

    juce::Component& base;
    std::vector<Layer> layers;
    juce::Component::SafePointer<juce::Component> guarded;
    bool closedSinceKeys = false; // a layer closed since the keys were last put right

    JUCE_DECLARE_NON_COPYABLE (FocusLayers)
};
} // namespace tavrin
