/*
 * Runs a modal card for naming, categorising and tagging a preset. open snapshots the host view,
 * blurs it, and lays a scaled PresetMetaPlate over it, which paints the card with name, category,
 * tags and description fields. Three TextEditor children handle typing, while the plate itself
 * hit-tests the save and cancel keys, the category field, the tag chips and the add-tag slot,
 * using rectangles recomputed from plateBounds on each call. commit gathers currentValues and
 * hands them to onDone; if that fails, the message is shown on the card, and otherwise close hides
 * the plate and deletes it asynchronously. The plate also deletes itself when the host view is
 * deleted.
 */
#include "browser/PresetMetaPlate.h"

#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/LookAndFeel.h"
#include "editor/Palette.h"

#include <cmath>

namespace tavrin
{
namespace
{
// Chip i is reported as hoverChip + i, so chip codes start above all the fixed codes.
constexpr int hoverNothing = 0, hoverSave = 1, hoverCancel = 2, hoverAddTag = 3, hoverCategory = 4, hoverChip = 10;

const juce::String addTagText = "+ ADD TAG";
const juce::String categoryArrow = juce::CharPointer_UTF8 ("\xe2\x96\xbe");  // down-pointing small triangle
const juce::String tabArrow = juce::CharPointer_UTF8 ("\xe2\x87\xa5");       // rightwards arrow to bar
const juce::String cross = juce::CharPointer_UTF8 ("\xc3\x97");

juce::Font chipFont() { return fonts::font (fonts::condensedSemiBold, 11.0f, 0.12f); }
juce::Font keyFont() { return fonts::font (fonts::condensedBold, 10.0f, 0.2f); }

// Rounded up so a chip or key box holds the whole measured text.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (fonts::stringWidth (font, text));
}

using palette::white;
// The float overload takes an alpha fraction and the uint8 overload takes an alpha byte, which is
// why callers cast literals such as 0x73.
juce::Colour black (float a) { return juce::Colours::black.withAlpha (a); }
juce::Colour black (juce::uint8 a) { return juce::Colours::black.withAlpha (a); }

juce::Path rounded (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// Makes the editor draw only its text, caret and selection; the plate paints each field's well and
// outline itself in drawField.
void styleBox (juce::TextEditor& box, const juce::Font& font, juce::Colour colour)
{
    box.setFont (font);
    box.setJustification (juce::Justification::centredLeft);
    box.setIndents (10, 0);
    box.setBorder ({ 0, 0, 0, 0 });
    box.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    box.setColour (juce::TextEditor::textColourId, colour);
    box.setColour (juce::TextEditor::highlightColourId, palette::amber.withAlpha ((juce::uint8) 0x4c));
    box.setColour (juce::TextEditor::highlightedTextColourId, colour);
    box.setColour (juce::CaretComponent::caretColourId, palette::wheat);
}

// Turns every carriage return and newline into a space, so stored multi-line text fits the
// single-line boxes; a "\r\n" pair becomes two spaces.
juce::String oneLine (const juce::String& text)
{
    return text.replaceCharacters ("\r\n", "  ");
}
} // namespace

//==============================================================================
void PresetMetaPlate::Box::focusGained (FocusChangeType cause)
{
    // Repaints the plate so drawField can switch the amber focus ring around this box.
    juce::TextEditor::focusGained (cause);
    if (auto* p = getParentComponent())
        p->repaint();
}

void PresetMetaPlate::Box::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (auto* p = getParentComponent())
        p->repaint();
}

//==============================================================================
PresetMetaPlate* PresetMetaPlate::open (juce::Component& view, const juce::String& title, bool saveMode,
                                        const Values& values, Options options, Done onDone, float scale)
{
    // Stays invalid if the snapshot fails, and paint then skips the backdrop.
    juce::Image blurred;
    // Taken at half scale and blurred; paint stretches it back over the plate's bounds.
    const auto snapshot = view.createComponentSnapshot (view.getLocalBounds(), true, 0.5f);
    if (snapshot.isValid())
    {
        const auto source = juce::SoftwareImageType().convert (snapshot).convertedToFormat (juce::Image::ARGB);
        blurred = juce::Image (juce::Image::ARGB, source.getWidth(), source.getHeight(), true, juce::SoftwareImageType());
        juce::ImageConvolutionKernel kernel (13);
        kernel.createGaussianBlur (6.0f);
        kernel.applyToImage (blurred, source, source.getBounds());
    }

    auto* plate = new PresetMetaPlate (blurred, title, saveMode, values, std::move (options), std::move (onDone));
    // Plate coordinates are in unscaled UI units: a 960x600 view with scale 2 gives a 480x300
    // plate, and the transform below maps it back over the full view.
    plate->setBounds (0, 0, juce::roundToInt (view.getWidth() / scale), juce::roundToInt (view.getHeight() / scale));
    plate->setTransform (juce::AffineTransform::scale (scale));
    view.addAndMakeVisible (plate);
    // The weak parent and the listener let componentBeingDeleted delete the plate when the view
    // goes away.
    plate->parent = &view;
    view.addComponentListener (plate);
    plate->toFront (false);

    // The whole name selected, with the caret after it rather than over its first letter.
    if (saveMode)
    {
        plate->nameBox.setCaretPosition (0);
        plate->nameBox.moveCaretToEnd (true);
    }
    // Keyboard focus is only requested once the plate is actually on screen.
    if (plate->isShowing())
        plate->initialBox().grabKeyboardFocus();
    return plate;
}

PresetMetaPlate::PresetMetaPlate (juce::Image backdropToUse, juce::String titleToUse, bool saveModeToUse,
                                  const Values& values, Options optionsToUse, Done onDoneToUse)
    : backdrop (std::move (backdropToUse)),
      title (std::move (titleToUse)),
      saveMode (saveModeToUse),
      options (std::move (optionsToUse)),
      onDone (std::move (onDoneToUse))
{
    // Lets the plate itself receive keys, so keyPressed handles Return and Escape when no box has
    // focus.
    setWantsKeyboardFocus (true);
    // Ensures there is at least one category, so a clamped category index always finds an entry.
    if (options.categories.isEmpty())
        options.categories.add ("User");

    styleBox (nameBox, fonts::font (fonts::condensedBold, 15.0f, 0.02f),
              saveMode ? palette::cream : palette::cream.withAlpha ((juce::uint8) 0x8c));
    nameBox.setInputRestrictions (maxNameLength);
    nameBox.setText (oneLine (values.name), false);
    // Outside save mode the name is dimmed, read-only and shows no caret.
    nameBox.setReadOnly (! saveMode);
    nameBox.setCaretVisible (saveMode);

    styleBox (descriptionBox, fonts::font (fonts::regular, 13.0f, 0.0f), palette::cloud);
    descriptionBox.setInputRestrictions (maxDescriptionLength);
    descriptionBox.setText (oneLine (values.description), false);
    descriptionBox.setTextToShowWhenEmpty ("One line, optional", palette::silver.withAlpha ((juce::uint8) 0x99));

    styleBox (tagEntry, chipFont(), palette::cloud);
    tagEntry.setIndents (6, 0);
    tagEntry.setTextToShowWhenEmpty ("tag", palette::silver.withAlpha ((juce::uint8) 0x99));
    tagEntry.setInputRestrictions (maxTagEntryLength);

    // All three boxes report to the plate, but tagEntry is added hidden and appears only while a
    // tag is being typed.
    for (auto* box : { &nameBox, &descriptionBox, &tagEntry })
    {
        box->addListener (this);
        addChildComponent (box);
    }
    nameBox.setVisible (true);
    descriptionBox.setVisible (true);

    // Incoming tags go through the same parser as typed ones, so they are normalised and
    // deduplicated.
    tags = parseTags (values.tags.joinIntoString (","));
    // An unknown category gives indexOf -1, which is raised to the first category.
    categoryIndex = juce::jmax (0, options.categories.indexOf (values.category));
}

PresetMetaPlate::~PresetMetaPlate()
{
    // JUCE only notices a vanished target on mouse activity; a menu left open would outlive us.
    if (categoryMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    // The view may already be gone, in which case the weak pointer is null.
    if (auto* p = parent.get())
        p->removeComponentListener (this);
    for (auto* box : { &nameBox, &descriptionBox, &tagEntry })
        box->removeListener (this);
}

//==============================================================================
juce::StringArray PresetMetaPlate::defaultParseTags (const juce::String& text)
{
    // Splits on commas, trims, strips every leading '#', lowercases, and drops empty and repeated
    // pieces: " #Warm, warm,,##air " gives "warm" and "air".
    juce::StringArray result;
    for (auto piece : juce::StringArray::fromTokens (text, ",", {}))
    {
        piece = piece.trim();
        while (piece.startsWithChar ('#'))
            piece = piece.substring (1);
        piece = piece.trim().toLowerCase();
        if (piece.isNotEmpty())
            result.addIfNotAlreadyThere (piece);
    }
    return result;
}

juce::StringArray PresetMetaPlate::parseTags (const juce::String& text) const
{
    // When options.parseTags is set, it replaces the default parser everywhere tags are read.
    return options.parseTags ? options.parseTags (text) : defaultParseTags (text);
}

PresetMetaPlate::Values PresetMetaPlate::currentValues() const
{
    Values v;
    v.name = nameBox.getText().trim();
    // Clamped so an out-of-range index still names a category.
    v.category = options.categories[juce::jlimit (0, options.categories.size() - 1, categoryIndex)];
    v.tags = tags;
    // Text still in the tag box at save time is kept as tags, without needing Return or a comma.
    const auto pending = tagEntry.getText().trim();
    if (pending.isNotEmpty())
        for (const auto& tag : parseTags (pending))
            v.tags.addIfNotAlreadyThere (tag);
    v.description = descriptionBox.getText().trim();
    return v;
}

void PresetMetaPlate::commit()
{
    // Ignored once closing, so a second Return or click after a success cannot call onDone again.
    if (closing)
        return;

    const auto values = currentValues();
    // In save mode an empty name refuses to commit and sends focus back to the name box.
    if (saveMode && values.name.isEmpty())
    {
        nameBox.grabKeyboardFocus();
        return;
    }

    if (onDone)
    {
        // onDone may delete or close the plate; the safe pointer detects deletion before any
        // member is touched.
        juce::Component::SafePointer<PresetMetaPlate> self (this);
        const auto result = onDone (values);
        if (self == nullptr || closing)
            return;
        // On failure the plate stays open and shows the message; editing the name clears it in
        // textEditorTextChanged.
        if (result.failed())
        {
            failure = result.getErrorMessage().isNotEmpty() ? result.getErrorMessage()
                                                            : juce::String ("The preset could not be saved.");
            repaint();
            return;
        }
    }
    close();
}

void PresetMetaPlate::close()
{
    if (closing)
        return;
    closing = true;
    // Hidden at once so the plate stops drawing and taking input, while deletion waits until the
    // current call chain has returned.
    setVisible (false);

    juce::Component::SafePointer<PresetMetaPlate> self (this);
    juce::MessageManager::callAsync ([self]
    {
        // The safe pointer is null if the view's deletion already removed the plate, and deleting
        // null does nothing.
        delete self.getComponent();
    });
}

//==============================================================================
juce::Rectangle<int> PresetMetaPlate::plateBounds() const
{
    // Centres the fixed-size card: with a plate 960 wide and plateWidth 480, the card starts at x
    // 240.
    const auto px = (int) std::round (getWidth() / 2.0 - plateWidth / 2.0);
    const auto py = (int) std::round (getHeight() / 2.0 - plateHeight / 2.0);
    return { px, py, plateWidth, plateHeight };
}

juce::Rectangle<int> PresetMetaPlate::saveKeyBounds() const
{
    const auto p = plateBounds();
    // The key's right edge is fixed at plate x + 446, and its width is the label's text plus 28 of
    // padding.
    const auto w = ceilWidth (keyFont(), "SAVE") + 28;
    return { p.getX() + 446 - w, p.getY() + 248, w, 26 };
}

juce::Rectangle<int> PresetMetaPlate::cancelKeyBounds() const
{
    const auto save = saveKeyBounds();
    const auto w = ceilWidth (keyFont(), "CANCEL") + 28;
    // Placed 8 to the left of the save key, on the same row.
    return { save.getX() - 8 - w, save.getY(), w, 26 };
}

juce::Rectangle<int> PresetMetaPlate::categoryFieldBounds() const
{
    const auto p = plateBounds();
    return { p.getX() + 298, p.getY() + 81, 148, 30 };
}

juce::Rectangle<int> PresetMetaPlate::tagsFieldBounds() const
{
    const auto p = plateBounds();
    return { p.getX() + 34, p.getY() + 139, 412, 30 };
}

// Places chips left to right from x + 39 in a single 20-high row, stopping at the first chip that
// would leave too little room for the add slot. boxes then holds the shown chips, a 34-wide
// overflow counter if any were left out, and the add slot, which always comes last.
PresetMetaPlate::ChipLayout PresetMetaPlate::layoutChips (const std::vector<int>& chipWidths, int addWidth, int px, int py)
{
    ChipLayout layout;
    const auto y = py + 144, right = px + 441;
    auto x = px + 39;
    const auto count = (int) chipWidths.size();

    for (int i = 0; i < count; ++i)
    {
        const auto w = chipWidths[(size_t) i];
        // A chip that is not last must also leave 40 for the counter. With px 0 (right 441) and
        // addWidth 80, a non-final chip at x 300 and 60 wide needs 300+60+6+80+40 = 486 > 441, so
        // it and every later chip are hidden.
        const auto overflowRoom = i == count - 1 ? 0 : 40;
        if (right < x + w + 6 + addWidth + overflowRoom)
            break;
        layout.boxes.emplace_back (x, y, w, 20);
        ++layout.shown;
        x += w + 6;
    }

    if (layout.shown < count)
    {
        // The counter box is 34 wide but x moves by 40, leaving the same 6 gap as between chips.
        layout.boxes.emplace_back (x, y, 34, 20);
        x += 40;
    }
    layout.boxes.emplace_back (x, y, addWidth, 20);
    return layout;
}

PresetMetaPlate::ChipLayout PresetMetaPlate::chipBounds() const
{
    const auto font = chipFont();
    std::vector<int> widths;
    for (const auto& tag : tags)
        widths.push_back (ceilWidth (font, tag) + 26);
    // While a tag is being typed, the slot widens to a fixed 120 to hold the entry box.
    const auto addWidth = addingTag ? 120 : ceilWidth (font, addTagText) + 16;
    const auto p = plateBounds();
    return layoutChips (widths, addWidth, p.getX(), p.getY());
}

juce::String PresetMetaPlate::tagSuggestion() const
{
    // Returns the first known tag, in list order, that extends the typed text and is not already
    // on the card; an exact match is not suggested.
    const auto typed = tagEntry.getText().trim().toLowerCase();
    if (typed.isEmpty())
        return {};
    for (const auto& known : options.knownTags)
        if (known.startsWith (typed) && known != typed && ! tags.contains (known))
            return known;
    return {};
}

void PresetMetaPlate::addTags (const juce::StringArray& parsed)
{
    for (const auto& tag : parsed)
        tags.addIfNotAlreadyThere (tag);
}

void PresetMetaPlate::commitTagEntry()
{
    addTags (parseTags (tagEntry.getText()));
    // Cleared and laid out again, because the chip row, and with it the entry box position, has
    // changed.
    tagEntry.clear();
    relayout();
    repaint();
}

void PresetMetaPlate::showCategoryMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (int i = 0; i < options.categories.size(); ++i)
        menu.addItem (i + 1, options.categories[i], true, i == categoryIndex);

    // Read by the destructor, which dismisses a menu that is still open.
    categoryMenuOpen = true;
    juce::Component::SafePointer<PresetMetaPlate> self (this);
    // At the editor's UI size; the answer finds the plate gone when it has closed meanwhile.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&menuAnchor (*this))
                            .withTargetScreenArea (localAreaToGlobal (categoryFieldBounds()))
                            .withMinimumWidth (148),
                        [self] (int chosen) { categoryChosen (self, chosen); });
}

// Static and given a safe pointer, so a menu answer arriving after the plate is deleted does
// nothing. An itemId of 0 means the menu was dismissed; ids are index + 1, so id 3 selects
// category 2.
void PresetMetaPlate::categoryChosen (juce::Component::SafePointer<PresetMetaPlate> self, int itemId)
{
    auto* plate = self.getComponent();
    if (plate == nullptr)
        return;
    plate->categoryMenuOpen = false;
    if (itemId <= 0)
        return;
    plate->categoryIndex = juce::jlimit (0, plate->options.categories.size() - 1, itemId - 1);
    plate->repaint();
}

void PresetMetaPlate::openTagEntry()
{
    addingTag = true;
    relayout();
    tagEntry.setVisible (true);
    tagEntry.grabKeyboardFocus();
    repaint();
}

void PresetMetaPlate::removeTag (int index)
{
    tags.remove (index);
    hover = hoverNothing;
    relayout();
    repaint();
}

void PresetMetaPlate::relayout()
{
    resized();
}

void PresetMetaPlate::resized()
{
    const auto p = plateBounds();
    nameBox.setBounds (p.getX() + 35, p.getY() + 82, 248, 28);
    descriptionBox.setBounds (p.getX() + 35, p.getY() + 198, 410, 28);
    // The tag entry always sits over the last layout box, the add slot.
    tagEntry.setBounds (chipBounds().boxes.back());
}

//==============================================================================
int PresetMetaPlate::hoverAt (juce::Point<int> point) const
{
    // Keys and the category field are tested first. The add slot counts only while no tag is being
    // typed, and only shown chips are tested, not the overflow counter.
    if (saveKeyBounds().contains (point))
        return hoverSave;
    if (cancelKeyBounds().contains (point))
        return hoverCancel;
    if (categoryFieldBounds().contains (point))
        return hoverCategory;

    const auto layout = chipBounds();
    if (! addingTag && layout.boxes.back().contains (point))
        return hoverAddTag;
    for (int i = 0; i < layout.shown; ++i)
        if (layout.boxes[(size_t) i].contains (point))
            return hoverChip + i;
    return hoverNothing;
}

void PresetMetaPlate::mouseMove (const juce::MouseEvent& e)
{
    const auto now = hoverAt (e.getPosition());
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void PresetMetaPlate::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();
    if (saveKeyBounds().contains (point))
        return commit();
    if (cancelKeyBounds().contains (point))
        return close();
    if (categoryFieldBounds().contains (point))
        return showCategoryMenu();

    const auto layout = chipBounds();
    for (int i = 0; i < layout.shown; ++i)
        if (layout.boxes[(size_t) i].contains (point))
            return removeTag (i);

    if (addingTag)
    {
        const auto add = layout.boxes.back();
        // While typing, a click to the right of the entry box, within its row, accepts the shown
        // suggestion; any other click here does nothing.
        if (point.y >= add.getY() && point.y <= add.getBottom() && point.x > add.getRight())
        {
            const auto suggestion = tagSuggestion();
            if (suggestion.isNotEmpty())
            {
                tagEntry.setText (suggestion, false);
                commitTagEntry();
            }
        }
        return;
    }

    // A click on the add slot or anywhere in the tags field opens tag entry.
    if (layout.boxes.back().contains (point) || tagsFieldBounds().contains (point))
        openTagEntry();
}

bool PresetMetaPlate::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys with any modifier are consumed without action.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return true;

    if (key.getKeyCode() == juce::KeyPress::returnKey)
        commit();
    else if (key.getKeyCode() == juce::KeyPress::escapeKey)
        close();
    else if (key.getKeyCode() == juce::KeyPress::tabKey && addingTag)
    {
        const auto suggestion = tagSuggestion();
        if (suggestion.isNotEmpty())
        {
            tagEntry.setText (suggestion, false);
            commitTagEntry();
        }
    }
    // Every key reaching the plate is reported as handled, so none passes up to the host view.
    return true;
}

void PresetMetaPlate::textEditorTextChanged (juce::TextEditor& box)
{
    // A typed or pasted comma turns the entry's text into tags at once.
    if (&box == &tagEntry && tagEntry.getText().containsChar (','))
        commitTagEntry();
    if (&box == &nameBox && failure.isNotEmpty())
        failure.clear();
    repaint();
}

void PresetMetaPlate::textEditorReturnKeyPressed (juce::TextEditor& box)
{
    // Return in a non-empty tag box adds the tag; anywhere else, or in an empty tag box, it saves.
    if (&box == &tagEntry && tagEntry.getText().trim().isNotEmpty())
        commitTagEntry();
    else
        commit();
}

void PresetMetaPlate::textEditorEscapeKeyPressed (juce::TextEditor& box)
{
    // The first Escape in a non-empty tag box only clears it; Escape otherwise closes the plate.
    if (&box == &tagEntry && tagEntry.getText().isNotEmpty())
    {
        tagEntry.clear();
        repaint();
        return;
    }
    close();
}

void PresetMetaPlate::textEditorFocusLost (juce::TextEditor& box)
{
    // Ignored while closing, so hiding the plate does not add a tag or lay out again.
    if (&box != &tagEntry || closing)
        return;
    // Leaving the tag box keeps what was typed as tags and shrinks the add slot back to its
    // button.
    if (tagEntry.getText().trim().isNotEmpty())
        addTags (parseTags (tagEntry.getText().trim()));
    tagEntry.clear();
    addingTag = false;
    tagEntry.setVisible (false);
    relayout();
    repaint();
}

// The host view is going away, so the plate deletes itself at once; the safe pointer held by any
// pending close then becomes null, so nothing is deleted twice.
void PresetMetaPlate::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    parent = nullptr;
    closing = true;
    delete this;
}

//==============================================================================
void PresetMetaPlate::drawField (juce::Graphics& g, juce::Rectangle<int> area, bool focused) const
{
    // Draws a dark inset well; focus adds an amber halo just outside it and turns the border
    // amber.
    const auto r = area.toFloat();
    const auto path = rounded (r, 5.0f);
    g.setColour (palette::ink.withAlpha ((juce::uint8) 0x8c));
    g.fillPath (path);
    draw::innerShadow (g, path, black ((juce::uint8) 0x73), 0.0f, 1.0f, 3.0f);

    auto border = white ((juce::uint8) 0x17);
    if (focused)
    {
        g.setColour (palette::amber.withAlpha ((juce::uint8) 0x1f));
        g.drawRoundedRectangle (r.expanded (1.0f), 6.0f, 2.0f);
        border = palette::amber.withAlpha ((juce::uint8) 0x8c);
    }
    g.setColour (border);
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
}

void PresetMetaPlate::drawKey (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                               bool hovered, bool accent) const
{
    const auto r = area.toFloat();
    const auto path = rounded (r, 5.0f);
    draw::dropShadow (g, path, black ((juce::uint8) 0x73), 0.0f, 2.0f, 6.0f);

    // Hover brightens both ends of the gradient by the same 0.06.
    const auto d = hovered ? 0.06f : 0.0f;
    g.setGradientFill (juce::ColourGradient (white (0.16f + d), 0.0f, r.getY(), white (0.04f + d), 0.0f, r.getBottom(), false));
    g.fillPath (path);
    draw::innerShadow (g, path, white ((juce::uint8) 0x40), 0.0f, 1.0f, 0.0f);

    g.setColour (accent ? palette::amber.withAlpha ((juce::uint8) 0x73) : white ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);

    const auto font = keyFont();
    draw::anchoredText (g, text, r.getCentreX(), r.getY(), r.getHeight(), 1, font,
                        accent ? palette::wheat : palette::cream);
}

void PresetMetaPlate::drawScrew (juce::Graphics& g, float cx, float cy) const
{
    // Draws a screw head centred on cx, cy: a faint halo, an offset dark shadow, a radial metal
    // gradient and a dark rim.
    const auto a = cx - 6.0f, b = cy - 6.0f;
    g.setColour (white ((juce::uint8) 0x0f));
    g.fillEllipse (a - 3.0f, b - 3.0f, 18.0f, 18.0f);
    g.setColour (black ((juce::uint8) 0x99));
    g.fillEllipse (a - 0.5f, b + 1.5f, 13.0f, 13.0f);

    juce::ColourGradient head (palette::snow, a + 4.2f, b + 3.6f, palette::pewter, a + 4.2f + 9.6f, b + 3.6f, true);
    head.addColour (0.5625, palette::silver);
    g.setGradientFill (head);
    g.fillEllipse (a, b, 12.0f, 12.0f);

    g.setColour (black ((juce::uint8) 0x73));
    g.drawEllipse (a + 0.5f, b + 0.5f, 11.0f, 11.0f, 1.0f);
}

void PresetMetaPlate::paint (juce::Graphics& g)
{
    const auto whole = getLocalBounds().toFloat();
    // The backdrop is drawn twice: across the whole view under the dimming layer, and again
    // clipped to the card so the card shows it undimmed beneath its own tint.
    if (backdrop.isValid())
        g.drawImage (backdrop, whole);
    g.fillAll (palette::ink.withAlpha (0.6f));

    const auto plate = plateBounds();
    const auto pr = plate.toFloat();
    const auto px = pr.getX(), py = pr.getY();
    const auto body = rounded (pr, 10.0f);
    draw::dropShadow (g, body, black (0.73f), 0.0f, 18.0f, 40.0f);
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body);
        if (backdrop.isValid())
            g.drawImage (backdrop, whole);
        g.setGradientFill (juce::ColourGradient (palette::slate.withAlpha (0.72f), 0.0f, py,
                                                 palette::ink.withAlpha (0.82f), 0.0f, py + plateHeight, false));
        g.fillRect (pr);
        g.setGradientFill (juce::ColourGradient (white (0.1f), px, py, white (0.0f), px + 62.016f, py + 105.7312f, false));
        g.fillRect (pr);
        g.setColour (white (0.015f));
        // Faint one-unit vertical lines every 3 units give the card a brushed texture.
        for (auto x = px; x < px + plateWidth; x += 3.0f)
            g.fillRect (juce::Rectangle<float> (x, py, 1.0f, (float) plateHeight));
    }
    draw::innerShadow (g, body, white (0.28f), 0.0f, 1.0f, 0.0f);
    g.setColour (white (0.12f));
    g.drawRoundedRectangle ({ px + 1.5f, py + 1.5f, 477.0f, 293.0f }, 9.0f, 1.0f);
    g.setColour (black (0.6f));
    g.drawRoundedRectangle ({ px + 0.5f, py + 0.5f, 479.0f, 295.0f }, 10.0f, 1.0f);

    for (auto [dx, dy] : { std::pair { 17.0f, 17.0f }, { 463.0f, 17.0f }, { 17.0f, 279.0f }, { 463.0f, 279.0f } })
        drawScrew (g, px + dx, py + dy);

    draw::anchoredText (g, title, px + 34.0f, py + 24.0f, 18.0f, 0,
                        fonts::font (fonts::condensedBold, 15.0f, 0.16f), palette::cream);

    juce::ColourGradient divider (white (0.0f), px + 34.0f, 0.0f, white (0.0f), px + 446.0f, 0.0f, false);
    divider.addColour (0.5, white (0.22f));
    g.setGradientFill (divider);
    g.fillRect (juce::Rectangle<float> (px + 34.0f, py + 50.0f, 412.0f, 1.0f));

    const auto labelFont = fonts::font (fonts::condensedSemiBold, 9.0f, 0.3f);
    for (auto [text, x, y] : { std::tuple { "NAME", 34.0f, 64.0f }, { "CATEGORY", 298.0f, 64.0f },
                               { "TAGS", 34.0f, 122.0f }, { "DESCRIPTION", 34.0f, 180.0f } })
        draw::anchoredText (g, text, px + x, py + y, 12.0f, 0, labelFont, palette::silver);

    // The name field shows focus only in save mode.
    drawField (g, { plate.getX() + 34, plate.getY() + 81, 250, 30 }, saveMode && nameBox.hasKeyboardFocus (true));
    const auto category = categoryFieldBounds();
    // The category field lights up on hover rather than focus, since it is not a text box.
    drawField (g, category, hover == hoverCategory);
    drawField (g, tagsFieldBounds(), tagEntry.hasKeyboardFocus (true));
    drawField (g, { plate.getX() + 34, plate.getY() + 197, 412, 30 }, descriptionBox.hasKeyboardFocus (true));

    const auto cf = category.toFloat();
    draw::anchoredText (g, options.categories[categoryIndex], cf.getX() + 10.0f, cf.getY(), cf.getHeight(), 0,
                        fonts::font (fonts::condensedBold, 15.0f, 0.02f), palette::cream);
    draw::anchoredText (g, categoryArrow, cf.getRight() - 12.0f, cf.getY(), cf.getHeight(), 1,
                        fonts::font (fonts::regular, 13.0f, 0.0f), palette::wheat);

    const auto layout = chipBounds();
    const auto font = chipFont();
    for (int i = 0; i < layout.shown; ++i)
    {
        const auto r = layout.boxes[(size_t) i].toFloat();
        const auto hovered = hover == hoverChip + i;
        g.setColour (black ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (white (hovered ? 0.24f : 0.12f));
        g.drawRoundedRectangle (r.reduced (0.5f), 4.0f, 1.0f);
        draw::anchoredText (g, tags[i], r.getX() + 8.0f, r.getY(), r.getHeight(), 0, font, palette::cloud);
        draw::anchoredText (g, cross, r.getRight() - 9.0f, r.getY(), r.getHeight(), 1,
                            fonts::font (fonts::regular, 12.0f, 0.0f), hovered ? palette::wheat : palette::silver);
    }

    // The counter shows how many tags did not fit; 7 tags with 4 shown draw "+3".
    if (layout.shown < tags.size())
    {
        const auto r = layout.boxes[(size_t) layout.shown].toFloat();
        g.setColour (palette::silver);
        g.setFont (font);
        fonts::drawText (g, "+" + juce::String (tags.size() - layout.shown), r, juce::Justification::centred, false);
    }

    const auto add = layout.boxes.back().toFloat();
    if (addingTag)
    {
        g.setColour (black ((juce::uint8) 0x4c));
        g.fillRoundedRectangle (add, 4.0f);
        g.setColour (palette::amber.withAlpha ((juce::uint8) 0x73));
        g.drawRoundedRectangle (add.reduced (0.5f), 4.0f, 1.0f);
        // While typing, the suggestion is drawn to the right of the entry box, where a click or
        // Tab accepts it.
        const auto suggestion = tagSuggestion();
        if (suggestion.isNotEmpty())
            draw::anchoredText (g, tabArrow + " " + suggestion, add.getRight() + 8.0f, add.getY(), add.getHeight(), 0,
                                font, palette::silver);
    }
    else
    {
        juce::Path outline, dashed;
        outline.addRoundedRectangle (add.reduced (0.5f), 4.0f);
        const float dashes[] { 3.0f, 2.0f };
        // When idle, the add slot is a dashed outline of 3 on and 2 off around its label.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (white (hover == hoverAddTag ? 0.35f : 0.2f));
        g.fillPath (dashed);
        g.setColour (hover == hoverAddTag ? palette::cloud : palette::silver);
        g.setFont (font);
        fonts::drawText (g, addTagText, add, juce::Justification::centred, false);
    }

    const auto cancel = cancelKeyBounds();
    if (failure.isNotEmpty())
    {
        g.setColour (palette::wheat);
        g.setFont (font);
        // The failure message uses the space from the card's left margin to 12 short of the cancel
        // key, on the key row.
        fonts::drawText (g, failure, juce::Rectangle<float> (px + 34.0f, py + 248.0f, (float) cancel.getX() - 12.0f - (px + 34.0f), 26.0f),
                    juce::Justification::centredLeft, true);
    }
    drawKey (g, cancel, "CANCEL", hover == hoverCancel, false);
    // Save is the accented key.
    drawKey (g, saveKeyBounds(), "SAVE", hover == hoverSave, true);
}
} // namespace tavrin
