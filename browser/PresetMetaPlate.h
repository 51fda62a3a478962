#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tavrin
{
// The modal form that names, categorises, tags and describes a preset, drawn as a metal plate
// over a blurred picture of the view. It deletes itself when closed or when its parent goes.
class PresetMetaPlate : public juce::Component,
                        private juce::TextEditor::Listener,
                        private juce::ComponentListener
{
public:
    struct Values
    {
        juce::String name;
        juce::String category;
        juce::StringArray tags;
        juce::String description;
    };

    struct Options
    {
        juce::StringArray categories;
        std::function<juce::StringArray (const juce::String&)> parseTags;
        juce::StringArray knownTags;
    };

    // A failed result keeps the plate open and shows its message; ok closes the plate.
    using Done = std::function<juce::Result (const Values&)>;

    class Box : public juce::TextEditor
    {
    public:
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
    };

    struct ChipLayout
    {
        std::vector<juce::Rectangle<int>> boxes; // shown chips, then "+n" when some are hidden, then the add box
        int shown = 0;
    };

    static constexpr int plateWidth = 480;
    static constexpr int plateHeight = 296;
    static constexpr int maxNameLength = 128;
    static constexpr int maxDescriptionLength = 300;
    static constexpr int maxTagEntryLength = 32;

    static PresetMetaPlate* open (juce::Component& view, const juce::String& title, bool saveMode,
                                  const Values& values, Options options, Done onDone, float scale);

    PresetMetaPlate (juce::Image backdrop, juce::String title, bool saveMode, const Values& values,
                     Options options, Done onDone);
    ~PresetMetaPlate() override;

    static juce::StringArray defaultParseTags (const juce::String& text);
    juce::StringArray parseTags (const juce::String& text) const;
    Values currentValues() const;
    // The box that takes the keys when the plate opens: the name to save, or the description.
    juce::TextEditor& initialBox() { return saveMode ? nameBox : descriptionBox; }
    void commit();
    void close();

    // Chips of the given widths laid out from the plate's corner: the pure part of chipBounds.
    static ChipLayout layoutChips (const std::vector<int>& chipWidths, int addWidth, int px, int py);
    ChipLayout chipBounds() const;
    juce::String tagSuggestion() const;
    void commitTagEntry();
    void showCategoryMenu();
    // The category menu's answer; a plate that has gone meanwhile is left alone.
    static void categoryChosen (juce::Component::SafePointer<PresetMetaPlate>, int itemId);

    juce::Rectangle<int> plateBounds() const;
    juce::Rectangle<int> saveKeyBounds() const;
    juce::Rectangle<int> cancelKeyBounds() const;
    juce::Rectangle<int> categoryFieldBounds() const;
    juce::Rectangle<int> tagsFieldBounds() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    juce::WeakReference<juce::Component> parent;
    juce::Image backdrop;
    juce::String title;
    bool saveMode = true;
    Options options;
    Done onDone;
    Box nameBox, descriptionBox, tagEntry;
    juce::StringArray tags;
    int categoryIndex = 0;
    bool addingTag = false;
    int hover = 0;
    bool closing = false;
    bool categoryMenuOpen = false;
    juce::String failure; // why the last SAVE was refused; shown above the keys

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void componentBeingDeleted (juce::Component&) override;

    void openTagEntry();
    void removeTag (int index);
    void addTags (const juce::StringArray& parsed);
    void relayout();
    int hoverAt (juce::Point<int>) const;
    void drawField (juce::Graphics&, juce::Rectangle<int>, bool focused) const;
    void drawKey (juce::Graphics&, juce::Rectangle<int>, const juce::String& text, bool hovered, bool accent) const;
    void drawScrew (juce::Graphics&, float cx, float cy) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetaPlate)
};
} // namespace tavrin
