#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The frosted-glass look of the editor's larger panels.
namespace tavrin::glass
{
// The accent of glass panels, shared by every editor of the process.
juce::Colour& accent();

// Ink on a light accent, white on a dark one.
juce::Colour textOnAccent();

// A quarter-size, box-blurred copy of the image (invalid for an invalid image).
juce::Image frost (const juce::Image& image);

void drawPanel (juce::Graphics& g, juce::Rectangle<float> r);

void drawButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool highlighted, bool down,
                 bool enabled, bool accent, bool lit, float fontHeight);

void styleTextField (juce::TextEditor& field, const juce::String& placeholder, bool withIcon);
} // namespace tavrin::glass

namespace tavrin
{
// A button with a glass face, plain or filled with the accent.
class GlassButton : public juce::Button
{
public:
    explicit GlassButton (const juce::String& name);

    bool accent = false;
    bool lit = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

// A modal sheet of frosted glass over the editor: the veil, a rounded glass box holding the
// content, and a round close button. The owner decides what closing means: every close request
// (Escape, a click outside the box, the close button) calls onClose as it is at that moment, so an
// owner may bind it after construction to a safe pointer of this very overlay and ignore a request
// from an overlay it no longer shows.
class GlassOverlay : public juce::Component
{
public:
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    GlassOverlay (juce::Component& backdropSource, std::unique_ptr<juce::Component> content,
                  juce::Point<int> contentSize, std::function<void()> onClose);
    ~GlassOverlay() override;

    std::function<void()> onClose;

    juce::Rectangle<int> getBox() const { return box; }
    const juce::Image& getBackdrop() const { return backdrop; }
    juce::Component* getContent() const { return content.get(); }
    CloseButton& getCloseButton() { return closeButton; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    bool requestClose();

    juce::Image backdrop;
    std::unique_ptr<juce::Component> content;
    juce::Point<int> contentSize;
    juce::Rectangle<int> box;
    CloseButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassOverlay)
};
} // namespace tavrin
