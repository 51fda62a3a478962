// What the browser shows and how it answers the mouse and the keyboard.
#include "browser/PresetBrowser.h"

#include "editor/Fonts.h"
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"

namespace tavrin
{
namespace
{


const juce::String placeholder ("Search presets, tags, descriptions...");
const juce::String star (juce::CharPointer_UTF8 ("\xe2\x98\x85"));      // ★
const juce::String emptyStar (juce::CharPointer_UTF8 ("\xe2\x98\x86")); // ☆

// Browser pixels: rows start at x 262 and y 140, 40 apart in 38-pixel boxes, so 2 pixels separate
// them; list entries are 31 apart and 29 tall.
constexpr int rowX = 262;
constexpr int rowTop = 140;
constexpr int rowPitch = 40;
constexpr int rowHeight = 38;
constexpr int listX = 28;
constexpr int listTop = 108;
constexpr int listPitch = 31;
constexpr int listWidth = 210;
constexpr int listHeight = 29;
// Width of the star at each row's left; a click there toggles the favourite instead of choosing
// the preset.
constexpr int starZone = 34;
constexpr int columnsX = 296;
// Upper limit on the footer text width.
constexpr int footerTextWidth = 520;

using palette::white;

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, juce::Justification j, bool ellipsis = true)
{
    fonts::drawText (g, s, area, j, ellipsis);
}

// Only Shift, Ctrl and Alt count against a plain key.
bool plainKey (const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    return ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown());
}
} // namespace

PresetBrowser::PresetBrowser (Callbacks c) : callbacks (std::move (c))
{
    glass::styleTextField (searchBox, placeholder, true);
    const auto searchFont = fonts::font (fonts::condensedSemiBold, 17.0f, 0.02f);
    searchBox.setFont (searchFont);
    searchBox.applyFontToAllText (searchFont);
    // Alpha 191 of 255, about three quarters.
    searchBox.setTextToShowWhenEmpty (placeholder, palette::silver.withAlpha ((juce::uint8) 191));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    struct KeyText
    {
        GlassButton& key;
        const char* tip;
    };
    const KeyText keys[] = {
        { factoryKey, "FACTORY \xc2\xb7 Show the factory presets." },
        { userKey, "USER \xc2\xb7 Show your own presets." },
        { deleteKey, "DELETE \xc2\xb7 Move the selected user preset to the recycle bin." },
        { saveAsKey, "SAVE AS \xc2\xb7 Save the current settings as a new user preset." },
        { loadKey, "LOAD \xc2\xb7 Load the selected preset and close the list." },
        { keepOpenKey, "KEEP OPEN \xc2\xb7 On: a click loads the preset and the list stays open, the arrow keys load as "
                       "you go. Off: a click loads it and closes the list." },
    };
    for (const auto& k : keys)
    {
        k.key.setTooltip (juce::String (juce::CharPointer_UTF8 (k.tip)));
        // The keep-open key is added only when setKeepOpen exists; every other key always is.
        if (&k.key != &keepOpenKey || callbacks.setKeepOpen)
            addAndMakeVisible (k.key);
    }
    loadKey.accent = true;
    // Shows the stored setting at construction; an absent getter reads as off.
    keepOpenKey.lit = callbacks.getKeepOpen && callbacks.getKeepOpen();

    factoryKey.onClick = [this] { toggleFactory(); };
    userKey.onClick = [this] { toggleUser(); };
    // Acts only on a user selection and passes a copy, since the dialog outlives this click.
    deleteKey.onClick = [this] {
        if (const auto* selected = selectedItem(); selected != nullptr && selected->isUser)
            remove (Item (*selected));
    };
    saveAsKey.onClick = [this] {
        if (callbacks.saveAs)
            callbacks.saveAs();
    };
    // Load always closes afterwards, unlike a row click, which honours keep-open.
    loadKey.onClick = [this] {
        loadSelected();
        if (callbacks.close)
            callbacks.close();
    };
    // The setting is read back after writing, so the key shows what was stored rather than what
    // was asked for.
    keepOpenKey.onClick = [this] {
        const bool on = callbacks.getKeepOpen && callbacks.getKeepOpen();
        if (callbacks.setKeepOpen)
            callbacks.setKeepOpen (! on);
        keepOpenKey.lit = callbacks.getKeepOpen && callbacks.getKeepOpen();
        keepOpenKey.repaint();
    };

    setWantsKeyboardFocus (true);
    // The current preset's key is set before the first refresh, so the buttons and the first
    // scroll in resized reflect it.
    selectedKey = callbacks.currentKey ? callbacks.currentKey() : juce::String();
    refresh();
}

PresetBrowser::~PresetBrowser()
{
    // Open dialogs close first, while every member they might reach still exists.
    dialogs.closeAll();
    searchBox.removeListener (this);
}

void PresetBrowser::updateButtons()
{
    factoryKey.lit = showFactory;
    userKey.lit = showUser;
    const auto* selected = selectedItem();
    // Delete needs a user selection; Load needs any selection.
    deleteKey.setEnabled (selected != nullptr && selected->isUser);
    loadKey.setEnabled (selected != nullptr);
    factoryKey.repaint();
    userKey.repaint();
    repaint();
}

// k counts from the first shown row; the right edge sits at width minus 38, clear of the scroll
// thumb at width minus 32.
juce::Rectangle<int> PresetBrowser::rowBounds (int k) const { return { rowX, rowTop + rowPitch * k, getWidth() - 300, rowHeight }; }

juce::Rectangle<int> PresetBrowser::listBounds (int i) const { return { listX, listTop + listPitch * i, listWidth, listHeight }; }

// Tests only rows on screen and returns an index into visibleItems; e.g. with scroll 5, a point in
// the second box gives 6. The 2-pixel gaps between boxes give -1.
int PresetBrowser::rowAt (juce::Point<int> point) const
{
    const int count = (int) visibleItems().size();
    const int rows = visibleRows();
    for (int k = 0; k < rows && scroll + k < count; ++k)
        if (point.x >= rowX && point.x < getWidth() - 38 && point.y >= rowTop + rowPitch * k
            && point.y < rowTop + rowHeight + rowPitch * k)
            return scroll + k;
    return -1;
}

// Tags " Warm ", "" and "Dark" give "#warm  #dark": blanks dropped, lowercased, two spaces between
// tags.
juce::String PresetBrowser::tagLine (const Item& item)
{
    juce::StringArray parts;
    for (const auto& tag : item.tags)
        if (const auto trimmed = tag.trim(); trimmed.isNotEmpty())
            parts.add ("#" + trimmed.toLowerCase());
    return parts.joinIntoString (" ").replace (" #", "  #");
}

// Header and footer keys are placed right to left from the right edge; the search box takes the
// width left over.
void PresetBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    userKey.setBounds (w - 120, 58, 92, 34);
    factoryKey.setBounds (userKey.getX() - 100, 58, 92, 34);
    searchBox.setBounds (28, 58, factoryKey.getX() - 44, 34);

    loadKey.setBounds (w - 138, h - 50, 110, 36);
    saveAsKey.setBounds (loadKey.getX() - 134, h - 50, 124, 36);
    deleteKey.setBounds (saveAsKey.getX() - 110, h - 50, 100, 36);
    keepOpenKey.setBounds (deleteKey.getX() - 134, h - 50, 124, 36);

    // Once, at the first non-zero height, the selected preset is put third from the top (index
    // minus 2); clampScroll then brings it into range, e.g. index 1 gives -1, which becomes 0.
    if (! scrolledToSelection && h > 0)
    {
        scrolledToSelection = true;
        const auto rows = visibleItems();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key() == selectedKey)
                scroll = (int) i - 2;
    }
    clampScroll();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Panel.
    const juce::Rectangle<float> panel { 18.0f, 98.0f, w - 36.0f, h - 168.0f };
    // The panel runs from y 98 to 70 pixels above the bottom, tinted first and then given a
    // highlight that fades over its top 120 pixels.
    g.setColour (palette::ink.withAlpha (0.76f));
    g.fillRoundedRectangle (panel, 8.0f);
    g.setGradientFill ({ white (0.04f), 0.0f, 98.0f, white (0.0f), 0.0f, 218.0f, false });
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (white (0.08f));
    g.drawRoundedRectangle ({ 18.5f, 98.5f, w - 37.0f, h - 169.0f }, 8.0f, 1.0f);
    g.setColour (white (0.10f));
    g.fillRect (juce::Rectangle<float> { 26.0f, 98.5f, w - 52.0f, 1.0f });

    g.setColour (palette::silver);
    g.setFont (fonts::font (fonts::condensedBold, 16.0f, 0.3f));
    text (g, "PRESETS", { 28.0f, 22.0f, 300.0f, 22.0f }, juce::Justification::centredLeft);

    // Search field and its magnifier.
    const auto box = searchBox.getBounds().toFloat();
    // The field's glass backing is painted here, under the search box child, with the magnifier
    // drawn over its left end.
    glass::drawPanel (g, box);
    {
        const float cx = box.getX() + 17.0f, cy = box.getY() + box.getHeight() / 2.0f - 1.0f;
        g.setColour (palette::mist);
        g.drawEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.6f);
        g.drawLine (cx + 4.3f, cy + 4.3f, cx + 8.5f, cy + 8.5f, 1.8f);
    }

    // Lists.
    for (int i = 0; i < lists.size(); ++i)
    {
        const auto r = listBounds (i).toFloat();
        const bool selected = lists[i] == selectedList;
        // Selected outranks hovered: 0.14 white for the selected list, 0.08 for one under the
        // mouse.
        if (selected || i == hoveredList)
        {
            g.setColour (white (selected ? 0.14f : 0.08f));
            g.fillRoundedRectangle (r, 6.0f);
        }
        g.setColour (selected ? palette::cream : palette::cream.withAlpha (0.92f));
        g.setFont (fonts::font (fonts::condensedSemiBold, 18.0f, 0.03f));
        text (g, lists[i], { 40.0f, r.getY(), 198.0f, 29.0f }, juce::Justification::centredLeft);
        g.setColour (palette::silver.withAlpha (0.8f));
        g.setFont (fonts::font (fonts::condensedSemiBold, 16.0f, 0.0f));
        // Each count runs listCount, which filters all items again for every list on every paint.
        text (g, juce::String (listCount (lists[i])), { 28.0f, r.getY(), 198.0f, 29.0f }, juce::Justification::centredRight);
    }

    g.setColour (white (0.08f));
    g.fillRect (juce::Rectangle<float> { 250.0f, 108.0f, 1.0f, h - 180.0f });

    // Columns: NAME, CATEGORY, chip, SETTINGS.
    const bool chipColumn = callbacks.chipTitle.isNotEmpty();
    // 334 is the 296 start plus 38 on the right; the fractions share the rest, e.g. width 1000
    // with no chip column gives about 266, 133 and 266.
    const float space = w - 334.0f;
    const std::vector<float> fractions = chipColumn ? std::vector<float> { 0.34f, 0.18f, 0.14f, 0.34f }
                                                    : std::vector<float> { 0.4f, 0.2f, 0.4f };
    std::vector<juce::Rectangle<float>> columns;
    float start = (float) columnsX;
    for (const float f : fractions)
    {
        // Only x and width matter; the row code supplies y and height. Widths clamp at 0 in narrow
        // windows while start still advances.
        columns.push_back ({ start, 0.0f, std::max (0.0f, space * f), 0.0f });
        start += space * f;
    }
    // With no chip column, columns[2] is the settings column, so back() serves both layouts.
    const auto& nameColumn = columns[0];
    const auto& categoryColumn = columns[1];
    const auto& settingsColumn = columns.back();

    g.setColour (palette::silver.withAlpha (0.85f));
    g.setFont (fonts::font (fonts::condensedBold, 14.0f, 0.2f));
    const auto heading = [&] (const juce::String& s, float x, float width) {
        text (g, s, { x, 108.0f, std::max (0.0f, width), 26.0f }, juce::Justification::centredLeft);
    };
    heading ("NAME", nameColumn.getX() + 4.0f, nameColumn.getWidth() - 4.0f);
    heading ("CATEGORY", categoryColumn.getX(), categoryColumn.getWidth());
    if (chipColumn)
        heading (callbacks.chipTitle, columns[2].getX(), columns[2].getWidth());
    heading ("SETTINGS", settingsColumn.getX(), settingsColumn.getWidth());
    g.setColour (white (0.08f));
    g.fillRect (juce::Rectangle<float> { 262.0f, 136.0f, w - 300.0f, 1.0f });

    // Rows.
    const auto rows = visibleItems();
    const int count = (int) rows.size();
    const int shown = visibleRows();
    // Only rows from scroll on are drawn, with k the on-screen index that rowBounds and hoveredRow
    // also use.
    for (int k = 0; k < shown && scroll + k < count; ++k)
    {
        const auto& item = rows[(size_t) (scroll + k)];
        const auto r = rowBounds (k).toFloat();
        // Selection is matched by key, so it follows the preset across lists and searches.
        if (item.key() == selectedKey)
        {
            g.setColour (glass::accent().withAlpha (0.3f));
            g.fillRoundedRectangle (r, 6.0f);
            g.setColour (glass::accent().withAlpha (0.85f));
            // Inset by half a pixel so the 1-pixel stroke falls on whole pixels; 37 is the row
            // height less one.
            g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, 37.0f }, 6.0f, 1.0f);
        }
        else if (k == hoveredRow)
        {
            g.setColour (white (0.09f));
            g.fillRoundedRectangle (r, 6.0f);
        }

        const bool favourite = favourites.contains (item.key(), false);
        g.setFont (fonts::font (fonts::condensedBold, 19.0f, 0.0f));
        g.setColour (favourite ? palette::amber : palette::mist.withAlpha (0.8f));
        text (g, favourite ? star : emptyStar, { r.getX(), r.getY(), std::min (r.getWidth(), (float) starZone), 38.0f },
              juce::Justification::centred, false);

        g.setFont (fonts::font (fonts::condensedSemiBold, 19.0f, 0.02f));
        // Hidden presets are still listed, at half strength.
        g.setColour (item.hidden ? palette::cream.withAlpha (0.5f) : palette::cream);
        text (g, item.name, { nameColumn.getX() + 4.0f, r.getY(), std::max (0.0f, nameColumn.getWidth() - 4.0f), 38.0f },
              juce::Justification::centredLeft);

        g.setFont (fonts::font (fonts::condensedSemiBold, 17.0f, 0.03f));
        g.setColour (palette::cloud);
        text (g, item.category, { categoryColumn.getX(), r.getY(), categoryColumn.getWidth(), 38.0f },
              juce::Justification::centredLeft);

        // A chip needs a chip column title and character text on the item; without chipLook a
        // faint white fill is used.
        if (chipColumn && item.character.isNotEmpty())
        {
            const auto look = callbacks.chipLook ? callbacks.chipLook (item) : ChipLook { white (0.12f), palette::cream };
            const auto chipFont = fonts::font (fonts::condensedBold, 12.5f, 0.12f);
            // Width is the text width plus 14 padding, capped at the column less 4 and never
            // negative.
            const juce::Rectangle<float> chip { columns[2].getX(), r.getY() + 9.0f,
                                                std::max (0.0f, std::min (columns[2].getWidth() - 4.0f,
                                                                          fonts::stringWidth (chipFont, item.character) + 14.0f)),
                                                20.0f };
            g.setColour (look.fill);
            g.fillRoundedRectangle (chip, 4.0f);
            g.setColour (look.text);
            g.setFont (chipFont);
            text (g, item.character, chip, juce::Justification::centred, false);
        }

        g.setFont (fonts::font (fonts::condensedSemiBold, 17.0f, 0.03f));
        g.setColour (palette::cloud.withAlpha (0.9f));
        text (g, item.summary, { settingsColumn.getX(), r.getY(), std::max (0.0f, settingsColumn.getWidth() - 8.0f), 38.0f },
              juce::Justification::centredLeft);
    }

    // The hint depends on the list; every other list, including All with a search, says nothing
    // matches.
    if (count == 0)
    {
        const auto message = selectedList == "Favourites" ? "Click a star to add favourites"
                             : selectedList == "User"     ? "Save a preset to see it here"
                             : selectedList == "Recent"   ? "Presets you load show up here"
                                                          : "No presets match";
        g.setFont (fonts::font (fonts::condensedSemiBold, 17.0f, 0.0f));
        g.setColour (palette::silver);
        text (g, message, { 262.0f, 140.0f, w - 300.0f, 80.0f }, juce::Justification::centred);
    }
    else if (count > shown)
    {
        // Track as tall as the shown rows, thumb proportional but at least 24; e.g. 10 shown of 40
        // gives track 400, thumb 100, and scroll 15 puts it at 140 + 300 * 15 / 30 = 290.
        const float track = (float) (shown * rowPitch);
        const float thumb = std::max (track * (float) shown / (float) count, 24.0f);
        const float y = 140.0f + (track - thumb) * (float) scroll / (float) std::max (count - shown, 1);
        g.setColour (white (0.18f));
        g.fillRoundedRectangle ({ w - 32.0f, y, 3.0f, thumb }, 1.5f);
    }

    // Footer.
    g.setColour (white (0.08f));
    g.fillRect (juce::Rectangle<float> { 28.0f, h - 68.0f, w - 56.0f, 1.0f });
    // With the keep-open key shown, the text stops 44 pixels before it, never wider than
    // footerTextWidth.
    const float footerWidth = keepOpenKey.isVisible() ? (float) std::min (footerTextWidth, keepOpenKey.getX() - 44)
                                                      : (float) footerTextWidth;
    g.setFont (fonts::font (fonts::condensedSemiBold, 16.0f, 0.03f));
    const auto* selected = selectedItem();
    // A description or tags give two lines, the name standing in for a missing description;
    // otherwise the totals show.
    if (selected != nullptr && (selected->description.isNotEmpty() || ! selected->tags.isEmpty()))
    {
        g.setColour (palette::cream.withAlpha (0.85f));
        text (g, selected->description.isNotEmpty() ? selected->description : selected->name,
              { 28.0f, h - 66.0f, footerWidth, 34.0f }, juce::Justification::bottomLeft);
        g.setFont (fonts::font (fonts::condensedSemiBold, 14.0f, 0.04f));
        g.setColour (palette::silver);
        text (g, tagLine (*selected), { 28.0f, h - 34.0f, footerWidth, 34.0f }, juce::Justification::topLeft);
    }
    else
    {
        int factoryCount = 0, userCount = 0;
        for (const auto& item : items)
            ++(item.isUser ? userCount : factoryCount);
        g.setColour (palette::silver);
        text (g,
              juce::String (factoryCount) + juce::String (juce::CharPointer_UTF8 (" factory \xc2\xb7 ")) + juce::String (userCount)
                  + juce::String (juce::CharPointer_UTF8 (" user \xc2\xb7 Double-click to load")),
              { 28.0f, h - 68.0f, footerWidth, 68.0f }, juce::Justification::centredLeft);
    }
}

void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    int list = -1;
    // Same rectangles as listBounds, tested inline.
    for (int i = 0; i < lists.size(); ++i)
        if (p.x >= listX && p.x < listX + listWidth && p.y >= listTop + listPitch * i && p.y < listTop + listPitch * i + listHeight)
            list = i;
    const int row = rowAt (p);
    // Stored relative to the first shown row, like k in paint.
    const int newRow = row < 0 ? -1 : row - scroll;
    // Repaints only when the hover actually changed.
    if (list != hoveredList || newRow != hoveredRow)
    {
        hoveredList = list;
        hoveredRow = newRow;
        repaint();
    }
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoveredList = -1;
    hoveredRow = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    for (int i = 0; i < lists.size(); ++i)
        if (listBounds (i).contains (p))
        {
            selectList (lists[i]);
            return;
        }

    const int index = rowAt (p);
    if (index < 0)
        return;
    // Copied out, because visibleItems returns a temporary vector.
    const Item item = visibleItems()[(size_t) index];

    // A right click selects without loading and opens the row menu at the click point.
    if (e.mods.isRightButtonDown())
    {
        select (item);
        auto menu = rowMenu (item);
        menu.setLookAndFeel (&getLookAndFeel());
        // At the editor's UI size; a choice made after the browser has gone does nothing.
        menu.showMenuAsync (juce::PopupMenu::Options()
                                .withTargetComponent (&menuAnchor (*this))
                                .withDeletionCheck (*this)
                                .withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }));
        return;
    }
    // The star zone is the row's left 34 pixels, or the whole row when narrower; elsewhere a click
    // selects, loads and, unless keep-open is on, closes.
    if (p.x < rowX + std::min (getWidth() - 300, starZone))
        toggleFavourite (item);
    else
        chooseItem (item);
}

// The first click already loaded the preset and, with keep-open off, closed the browser; so a
// double click only adds a close when keep-open is on.
void PresetBrowser::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (rowAt (p) < 0 || e.mods.isRightButtonDown() || p.x < rowX + std::min (getWidth() - 300, starZone))
        return;
    if (callbacks.getKeepOpen && callbacks.getKeepOpen() && callbacks.close)
        callbacks.close();
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Each event moves exactly one row, whatever its size.
    scroll += wheel.deltaY < 0.0f ? 1 : -1;
    clampScroll();
    repaint();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const bool plain = plainKey (key);
    // Escape is handled only when unmodified and close exists; otherwise it falls through
    // unhandled.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain && callbacks.close)
    {
        callbacks.close();
        return true;
    }

    const auto rows = visibleItems();
    // With no rows, the arrows and Return pass on unhandled.
    if (rows.empty())
        return false;
    const int count = (int) rows.size();

    const bool up = key.getKeyCode() == juce::KeyPress::upKey;
    if ((up || key.getKeyCode() == juce::KeyPress::downKey) && plain)
    {
        // position starts past the end, so a selection not among the rows makes the first row the
        // target; otherwise it moves one step, clamped, e.g. Up on row 0 stays on 0.
        int position = count;
        for (int i = 0; i < count; ++i)
            if (rows[(size_t) i].key() == selectedKey)
                position = i;
        const int target = position == count ? 0 : juce::jlimit (0, count - 1, position + (up ? -1 : 1));
        select (rows[(size_t) target]);
        // Arrows load as they go only in keep-open mode.
        if (callbacks.getKeepOpen && callbacks.getKeepOpen())
            loadSelected();
        // Scrolls just enough: a target above the view becomes the top row, one below it the
        // bottom row.
        if (target < scroll)
            scroll = target;
        else if (target >= scroll + visibleRows())
            scroll = target - visibleRows() + 1;
        repaint();
        return true;
    }

    // Return loads and closes regardless of keep-open.
    if (key.getKeyCode() == juce::KeyPress::returnKey && plain)
    {
        loadSelected();
        if (callbacks.close)
            callbacks.close();
        return true;
    }
    return false;
}

juce::String PresetBrowser::getTooltip()
{
    if (hoveredRow < 0)
        return {};
    const auto rows = visibleItems();
    // hoveredRow is on-screen, so scroll is added back; the bound check covers rows that changed
    // since the hover.
    const auto index = (size_t) (hoveredRow + scroll);
    return index < rows.size() ? rows[index].description : juce::String();
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    // The rows are filtered from the box text at paint time, so only the scroll needs resetting.
    scroll = 0;
    repaint();
}

void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Escape typed in the search box closes the browser, as the plain Escape in keyPressed does.
    if (callbacks.close)
        callbacks.close();
}

juce::PopupMenu PresetBrowser::rowMenu (const Item& item)
{
    // Menu choices can arrive after the browser is destroyed; each action checks this SafePointer
    // first.
    juce::Component::SafePointer<PresetBrowser> safe (this);
    // Runs the action on a live browser only.
    const auto guarded = [safe] (std::function<void (PresetBrowser&)> action) {
        return [safe, action = std::move (action)] {
            if (auto* browser = safe.getComponent())
                action (*browser);
        };
    };

    juce::PopupMenu menu;
    menu.addSectionHeader (item.name);
    // Menu Load loads without closing, whatever keep-open says.
    menu.addItem (menuItem ("Load", {}, guarded ([item] (PresetBrowser& b) {
                                if (b.callbacks.loadItem)
                                    b.callbacks.loadItem (item);
                                b.repaint();
                            })));
    // The label reflects the favourites at build time; the action toggles whatever is stored when
    // it runs.
    const bool favourite = favourites.contains (item.key(), false);
    menu.addItem (menuItem (favourite ? "Remove from favourites" : "Add to favourites", {},
                            guarded ([item] (PresetBrowser& b) { b.toggleFavourite (item); })));

    // User presets get edit, rename, delete and folder actions, the optional ones only with their
    // callback; factory presets outside Init can be hidden or unhidden.
    if (item.isUser)
    {
        menu.addSeparator();
        if (callbacks.editMeta)
            menu.addItem (menuItem ("Edit category / tags...", {}, guarded ([item] (PresetBrowser& b) {
                                        if (b.callbacks.editMeta)
                                            b.callbacks.editMeta (item);
                                    })));
        menu.addItem (menuItem ("Rename...", {}, guarded ([item] (PresetBrowser& b) { b.rename (item); })));
        menu.addItem (menuItem ("Delete...", {}, guarded ([item] (PresetBrowser& b) { b.remove (item); })));
        if (callbacks.showInFolder)
            menu.addItem (menuItem ("Show in folder", {}, guarded ([item] (PresetBrowser& b) {
                                        if (b.callbacks.showInFolder)
                                            b.callbacks.showInFolder (item);
                                    })));
    }
    else if (item.category != "Init" && callbacks.setHidden)
    {
        menu.addSeparator();
        menu.addItem (menuItem (item.hidden ? "Unhide" : "Hide", {}, guarded ([item] (PresetBrowser& b) {
                                    if (b.callbacks.setHidden)
                                        b.callbacks.setHidden (item, ! item.hidden);
                                    // refresh reads the items again, so the row shows the stored
                                    // hidden flag.
                                    b.refresh();
                                })));
    }
    return menu;
}

juce::LookAndFeel* PresetBrowser::dialogLook() { return &getLookAndFeel(); }

void PresetBrowser::showFailure (const juce::String& title, const juce::String& message)
{
    // Tracked in dialogs so the destructor can close it.
    dialogs.add (showMessage (this, dialogLook(), title, message));
}

void PresetBrowser::remove (const Item& item)
{
    auto* alert = makeAlert (this, dialogLook(), "Delete preset", "Move \"" + item.name + "\" to the recycle bin?");
    alert->addButton ("Delete", 1);
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Delete has no key: a focused button answers Return, so the keys start on Cancel instead.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "Delete")
            button->setWantsKeyboardFocus (false);

    // The reply may come after the browser is gone; the SafePointer turns it into a no-op, and the
    // item is held by value.
    juce::Component::SafePointer<PresetBrowser> safe (this);
    runAlert (alert, this, [safe, item] (int result) {
        auto* browser = safe.getComponent();
        if (browser == nullptr || result != 1)
            return;
        // Without removeItem the removal counts as done; refresh runs either way, so the list
        // matches storage before any failure message.
        const bool removed = browser->callbacks.removeItem ? browser->callbacks.removeItem (item) : true;
        browser->refresh();
        if (! removed)
            browser->showFailure ("Delete preset", "The preset could not be moved to the trash.");
    });
    // Centred on the browser, then tracked so the destructor can close it.
    centreOn (*alert, *this);
    dialogs.add (alert);
}

void PresetBrowser::rename (const Item& item)
{
    auto* alert = makeAlert (this, dialogLook(), "Rename preset", "New name:");
    alert->addTextEditor ("name", item.name);
    // First in the dialog's focus order (the buttons are 1, and below it): whenever its window
    // gets the keys, however late the window manager gives them, the name takes them, all selected.
    alert->getTextEditor ("name")->setExplicitFocusOrder (1);
    alert->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PresetBrowser> safe (this);
    juce::Component::SafePointer<juce::AlertWindow> window (alert);
    runAlert (alert, this, [safe, window, item] (int result) {
        auto* browser = safe.getComponent();
        // The window must still exist for its name field to be read.
        if (browser == nullptr || result != 1 || window == nullptr)
            return;
        const auto newName = window->getTextEditorContents ("name").trim();
        // A blank or unchanged name, or no renameItem, ends quietly with no message.
        if (newName.isEmpty() || newName == item.name || ! browser->callbacks.renameItem)
            return;
        const auto oldKey = item.key();
        const auto stored = browser->callbacks.renameItem (item, newName);
        // The store may keep a different name than the one typed; the selection follows the stored
        // name as a user key.
        if (stored.isNotEmpty() && browser->selectedKey == oldKey)
            browser->selectedKey = "U:" + stored;
        browser->refresh();
        // Shown after the refresh, so the list behind it is current.
        if (stored.isEmpty())
            browser->showFailure ("Rename preset", "The preset could not be renamed to \"" + newName
                                                       + "\". A preset of that name may exist already.");
    });
    centreOn (*alert, *this);
    dialogs.add (alert);
}
} // namespace tavrin
