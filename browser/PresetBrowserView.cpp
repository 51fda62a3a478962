// What the browser shows and how it answers the mouse and the keyboard.
#include "browser/PresetBrowser.h"

namespace tavrin
{
PresetBrowser::PresetBrowser (Callbacks c) : callbacks (std::move (c))
{
    searchBox.setTextToShowWhenEmpty ("Search presets, tags, descriptions...", juce::Colours::grey);
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    setWantsKeyboardFocus (true);
    selectedKey = callbacks.currentKey ? callbacks.currentKey() : juce::String();
    refresh();
}

PresetBrowser::~PresetBrowser() { searchBox.removeListener (this); }

void PresetBrowser::updateButtons() { repaint(); }

juce::Rectangle<int> PresetBrowser::rowBounds (int k) const { return { 262, 140 + 40 * k, getWidth() - 300, 38 }; }

juce::Rectangle<int> PresetBrowser::listBounds (int i) const { return { 28, 108 + 31 * i, 210, 29 }; }

int PresetBrowser::rowAt (juce::Point<int> point) const
{
    const int count = (int) visibleItems().size();
    const int rows = visibleRows();
    for (int k = 0; k < rows && scroll + k < count; ++k)
        if (point.x >= 262 && point.x < getWidth() - 38 && point.y >= 140 + 40 * k && point.y < 178 + 40 * k)
            return scroll + k;
    return -1;
}

juce::String PresetBrowser::tagLine (const Item& item)
{
    juce::StringArray parts;
    for (const auto& tag : item.tags)
        if (const auto trimmed = tag.trim(); trimmed.isNotEmpty())
            parts.add ("#" + trimmed.toLowerCase());
    return parts.joinIntoString (" ").replace (" #", "  #");
}

void PresetBrowser::mouseMove (const juce::MouseEvent&) {}
void PresetBrowser::mouseExit (const juce::MouseEvent&) {}
void PresetBrowser::mouseDown (const juce::MouseEvent&) {}
void PresetBrowser::mouseDoubleClick (const juce::MouseEvent&) {}
void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scroll += wheel.deltaY < 0.0f ? 1 : -1;
    clampScroll();
    repaint();
}

void PresetBrowser::paint (juce::Graphics&) {}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const bool plain = ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown());

    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain && callbacks.close)
    {
        callbacks.close();
        return true;
    }

    const auto rows = visibleItems();
    if (rows.empty())
        return false;
    const int count = (int) rows.size();

    const bool up = key.getKeyCode() == juce::KeyPress::upKey;
    if ((up || key.getKeyCode() == juce::KeyPress::downKey) && plain)
    {
        int position = count;
        for (int i = 0; i < count; ++i)
            if (rows[(size_t) i].key() == selectedKey)
                position = i;
        const int target = position == count ? 0 : juce::jlimit (0, count - 1, position + (up ? -1 : 1));
        select (rows[(size_t) target]);
        if (callbacks.getKeepOpen && callbacks.getKeepOpen())
            loadSelected();
        if (target < scroll)
            scroll = target;
        else if (target >= scroll + visibleRows())
            scroll = target - visibleRows() + 1;
        repaint();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey && plain)
    {
        loadSelected();
        if (callbacks.close)
            callbacks.close();
        return true;
    }
    return false;
}

void PresetBrowser::resized()
{
    if (! scrolledToSelection && getHeight() > 0)
    {
        scrolledToSelection = true;
        const auto rows = visibleItems();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key() == selectedKey)
                scroll = (int) i - 2;
    }
    clampScroll();
}
juce::String PresetBrowser::getTooltip() { return {}; }
void PresetBrowser::textEditorTextChanged (juce::TextEditor&) {}
void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&) {}
} // namespace tavrin
