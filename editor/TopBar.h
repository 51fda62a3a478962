#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tavrin::parts
{
// A key of the top bar: a glyph or its button text, with a filled face for the current slot.
class ToolKey : public juce::Button
{
public:
    ToolKey (const juce::String& name, bool isSlotKey);

    const char* glyph = nullptr; // zero-terminated UTF-8; null draws the button text
    float glyphSize = 15.0f;
    bool isSlotKey = false;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace tavrin::parts

namespace tavrin
{
// The strip above the hardware panel. It owns no plug-in state: the editor pushes the preset,
// slot and status in and binds the callbacks (an unbound one does nothing).
class TopBar : public juce::Component, public juce::TooltipClient
{
public:
    explicit TopBar (const juce::String& productName);
    ~TopBar() override;

    std::function<void()> onPrev, onNext, onLoadDefault, onSave, onSaveAs, onUndo, onRedo, onCopy, onMenu, onNameClick,
        onStatusClick;
    std::function<void (int slot)> onSelectSlot;

    void setPreset (juce::String name, juce::String bankBadge);
    void setSlot (int slot, juce::String copyText);
    void setUndoRedoEnabled (bool canUndo, bool canRedo);
    void setStatus (juce::String status);
    void setLogos (std::unique_ptr<juce::Drawable> icon, std::unique_ptr<juce::Drawable> wordmark);

    // "COPIED" on the copy key for a moment, then the copy text again.
    void showCopied();

    const juce::String& getPresetName() const { return presetName; }
    const juce::String& getBankBadge() const { return bankBadge; }
    const juce::String& getStatus() const { return status; }
    // The main menu hangs under this key.
    juce::Component& getMenuKey() { return menu; }

    // Where the status badge sits; empty while there is no status.
    juce::Rectangle<float> statusBadgeBounds() const;

    static constexpr float maxStatusBadgeWidth = 120.0f;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;

private:
    void updateHover (juce::Point<float> position);
    void repaintNameBox();
    void paintBackground (juce::Graphics& g);
    void paintNameBox (juce::Graphics& g);
    void restoreCopyTextLater (int delayMs, int showing);

    juce::String productName;
    juce::String presetName { "Default" };
    juce::String bankBadge { "FACTORY" };
    juce::String status;
    juce::String copyText;
    int slot = 0;
    bool nameHover = false;
    std::unique_ptr<juce::Drawable> icon, wordmark;
    juce::Image background;
    float backgroundScale = 0.0f;
    int copiedShowing = 0; // bumped by every showCopied, so only the latest one restores the text
    double copiedUntil = 0.0;

    parts::ToolKey prev { "prev", false }, next { "next", false }, loadDefault { "default", false }, save { "SAVE", false },
        saveAs { "SAVE AS", false }, undo { "undo", false }, redo { "redo", false }, slotA { "A", true }, slotB { "B", true },
        copy { "A > B", false }, menu { "menu", false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
} // namespace tavrin
