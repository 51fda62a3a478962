#pragma once

#include "editor/Alerts.h"
#include "editor/Glass.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tavrin
{
// The modal preset list shown in the editor's overlay. It knows nothing of files, settings or
// the engine: every effect goes through a callback. Message thread only.
class PresetBrowser : public juce::Component,
                      public juce::TooltipClient,
                      public juce::TextEditor::Listener
{
public:
    struct Item
    {
        bool isUser = false;
        int index = 0;
        juce::String name;
        juce::String category;
        juce::String description;
        juce::StringArray tags;
        bool hidden = false;
        int quickStartIndex = -1;
        juce::String summary;
        juce::String character;

        // "U:" + name for a user preset, "F:" + name for a factory preset.
        juce::String key() const;
        bool matches (const juce::StringArray& tokens) const;
    };

    struct ChipLook
    {
        juce::Colour fill;
        juce::Colour text;
    };

    // Every function member may be empty.
    struct Callbacks
    {
        std::function<std::vector<Item>()> listItems;
        juce::StringArray categories;
        bool quickStart = false;
        juce::String chipTitle;
        std::function<ChipLook (const Item&)> chipLook;
        std::function<juce::StringArray()> getFavourites;
        std::function<void (const juce::StringArray&)> setFavourites;
        // Returns the name the preset was stored under, empty on failure.
        std::function<juce::String (const Item&, const juce::String&)> renameItem;
        std::function<bool (const Item&)> removeItem;
        std::function<void (const Item&)> showInFolder;
        std::function<juce::String()> currentKey;
        std::function<void (const Item&)> loadItem;
        std::function<void (const Item&)> editMeta;
        std::function<void (const Item&, bool)> setHidden;
        std::function<juce::StringArray()> getRecent;
        std::function<void()> saveAs;
        std::function<void()> close;
        std::function<bool()> getKeepOpen;
        std::function<void (bool)> setKeepOpen;
    };

    explicit PresetBrowser (Callbacks callbacks);
    ~PresetBrowser() override;

    void refresh();

    static juce::StringArray listNames (const std::vector<Item>& items, const juce::StringArray& categories, bool quickStart);
    static std::vector<Item> itemsInList (const std::vector<Item>& items, const juce::String& list, const juce::String& search,
                                          const juce::StringArray& favourites, const juce::StringArray& recent);
    static juce::StringArray searchTokens (const juce::String& search);

    std::vector<Item> visibleItems() const;
    int listCount (const juce::String& list) const;
    void selectList (const juce::String& list);
    // Points into the items, which the next refresh replaces: copy it before any callback.
    const Item* selectedItem() const;
    void select (const Item& item);
    void loadSelected();
    void chooseItem (const Item& item);
    void toggleFavourite (const Item& item);
    void toggleFactory();
    void toggleUser();

    // Read access for the editor and the tests.
    const std::vector<Item>& getItems() const { return items; }
    const juce::StringArray& getLists() const { return lists; }
    const juce::StringArray& getFavourites() const { return favourites; }
    const juce::String& getSelectedList() const { return selectedList; }
    const juce::String& getSelectedKey() const { return selectedKey; }
    bool isShowingFactory() const { return showFactory; }
    bool isShowingUser() const { return showUser; }
    int getScroll() const { return scroll; }
    juce::TextEditor& getSearchBox() { return searchBox; }
    GlassButton& getFactoryKey() { return factoryKey; }
    GlassButton& getUserKey() { return userKey; }
    GlassButton& getDeleteKey() { return deleteKey; }
    GlassButton& getLoadKey() { return loadKey; }
    GlassButton& getKeepOpenKey() { return keepOpenKey; }
    // The delete and rename dialogs and failure messages still open.
    int numOpenDialogs() const { return dialogs.numOpen(); }

    // Layout: rows that fit the current height, and the row rectangles in the browser's own
    // coordinates.
    int visibleRows() const;
    static int visibleRowsFor (int height);
    juce::Rectangle<int> rowBounds (int k) const;
    juce::Rectangle<int> listBounds (int i) const;
    // Index into visibleItems of the row at that point, or -1.
    int rowAt (juce::Point<int> point) const;
    static juce::String tagLine (const Item& item);

    // The row menu; every action holds its own copy of the item and does nothing once the
    // browser is gone.
    juce::PopupMenu rowMenu (const Item& item);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    juce::String getTooltip() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    void clampScroll();
    void updateButtons();
    void remove (const Item& item);
    void rename (const Item& item);
    void showFailure (const juce::String& title, const juce::String& message);
    juce::LookAndFeel* dialogLook();

    Callbacks callbacks;
    std::vector<Item> items;
    juce::StringArray lists;
    juce::StringArray favourites;
    juce::String selectedList { "All" };
    juce::String selectedKey;
    juce::TextEditor searchBox;
    GlassButton factoryKey { "FACTORY" };
    GlassButton userKey { "USER" };
    GlassButton deleteKey { "DELETE" };
    GlassButton saveAsKey { "SAVE AS..." };
    GlassButton loadKey { "LOAD" };
    GlassButton keepOpenKey { "KEEP OPEN" };
    bool showFactory = true;
    bool showUser = true;
    bool scrolledToSelection = false;
    int scroll = 0;
    int hoveredList = -1;
    int hoveredRow = -1;
    // Last, so that the dialogs close before anything they might reach.
    OpenAlerts dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace tavrin
