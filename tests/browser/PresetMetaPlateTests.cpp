#include "editor/GuiProbes.h"
#include "support/MessagePump.h"

#include "browser/PresetMetaPlate.h"

#include <gtest/gtest.h>

using tavrin::PresetMetaPlate;

namespace
{
// "User" comes first because it is the category a plate falls back to. Known tags are in the order
// suggestions are searched.
PresetMetaPlate::Options factoryOptions()
{
    PresetMetaPlate::Options options;
    options.categories = { "User", "Bass", "Drums", "Mix", "Master", "Vocal", "Keys" };
    options.knownTags = { "air", "bright", "glue", "punch", "vocal", "vocals", "warm" };
    return options;
}

// A stand-in for the editor's view: something to blur, on the desktop so focus works.
struct View : juce::Component
{
    // 1000 by 340 is what open scales down by 10/9, giving the plate's 900 by 306.
    View()
    {
        setSize (1000, 340);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
        // Focus arrives from the X server; on a loaded display that takes a while.
        toFront (true);
        // Waits at most 2000 ms and ignores the result; a display that is slow to focus shows up
        // later as a failed focus check.
        mirra::test::pumpMessagesUntil ([this] { auto* peer = getPeer(); return peer != nullptr && peer->isFocused(); }, 2000);
    }

    // Gradient, six discs and text give the backdrop blur some detail to work on.
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b2440), 0, 0, juce::Colour (0xff5a4a2a), 1000, 340, false));
        g.fillAll();
        g.setColour (juce::Colour (0xffe4a43c));
        for (int i = 0; i < 6; ++i)
            g.fillEllipse (80.0f + 150.0f * (float) i, 150.0f, 90.0f, 90.0f);
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText ("MIRRA-46", 20, 20, 400, 40, juce::Justification::centredLeft);
    }
};

struct Opened
{
    // The callback records each set of values it is given and returns result as it stands at call
    // time, so a test may change result between commits.
    explicit Opened (bool saveMode, PresetMetaPlate::Values values = { "Warm Bus", "Mix", { "warm", "glue" }, "" })
    {
        plate = PresetMetaPlate::open (view, saveMode ? "Save preset" : "Edit preset", saveMode, values, factoryOptions(),
                                       [this] (const PresetMetaPlate::Values& v)
                                       {
                                           saved.push_back (v);
                                           return result;
                                       },
                                       10.0f / 9.0f);
    }

    bool plateAlive() const { return plate != nullptr; }

    View view;
    // Turns null once the plate is deleted; plateAlive reads that to tell that the plate has
    // closed.
    juce::Component::SafePointer<PresetMetaPlate> plate;
    std::vector<PresetMetaPlate::Values> saved;
    juce::Result result = juce::Result::ok();
};

// Calls mouseDown on the plate with an event at a point in plate coordinates, skipping the
// desktop's hit testing.
void click (PresetMetaPlate& plate, juce::Point<int> at)
{
    plate.mouseDown (mirra::test::gui::mouseEvent (plate, at.toFloat()));
}

void shoot (View& view, const juce::String& fileName)
{
    // Lets pending repaints and deferred work finish, then takes a snapshot of the view and its
    // children at twice the size.
    mirra::test::pumpMessagesFor (30);
    EXPECT_TRUE (mirra::test::gui::writePng (view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f), fileName));
}

void press (juce::Component& target, int keyCode)
{
    // Calls keyPressed on the box itself rather than routing the key through focus, then pumps so
    // deferred handlers run.
    target.keyPressed (juce::KeyPress (keyCode));
    mirra::test::pumpMessagesFor (30);
}
} // namespace

TEST (PresetMetaPlate, DefaultTagParserTrimsStripsHashesLowerCasesAndDropsDuplicates)
{
    // Only leading hashes are stripped ("lo # fi" keeps its inner one); blank pieces are dropped;
    // duplicates are found after lower-casing, and the first one keeps its place.
    const struct { const char* text; juce::StringArray expected; } cases[] {
        { "#Warm, warm ,  ,Vocal", { "warm", "vocal" } },
        { "##Punch , # punch", { "punch" } },
        { "lo # fi", { "lo # fi" } },
        { "", {} },
        { " , ,#", {} },
        { "Air,BRIGHT,air", { "air", "bright" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetMetaPlate::defaultParseTags (c.text), c.expected) << c.text;
}

TEST (PresetMetaPlate, ValuesCarryPendingEntryTextSkipDuplicatesAndFallBackToTheFirstCategory)
{
    auto options = factoryOptions();
    // Parses the initial tags on construction: "#Warm", "warm" and "Glue" become two chips.
    PresetMetaPlate plate ({}, "Save preset", true, { "  Lead  ", "Nonsense", { "#Warm", "warm", "Glue" }, " dark " },
                           options, {});
    EXPECT_EQ (plate.tags, juce::StringArray ({ "warm", "glue" }));

    plate.tagEntry.setText ("Glue, vocal, #Air", false);
    // Collects name and description trimmed, an unknown category replaced by the first one, and
    // pending entry text parsed and added after the chips; "Glue" is skipped as a duplicate.
    const auto v = plate.currentValues();
    EXPECT_EQ (v.name, "Lead");
    EXPECT_EQ (v.category, "User");
    EXPECT_EQ (v.tags, juce::StringArray ({ "warm", "glue", "vocal", "air" }));
    EXPECT_EQ (v.description, "dark");
    EXPECT_EQ (plate.tags.size(), 2) << "pending text is saved without becoming chips";

    // Even with no categories offered, the unknown category still comes back as "User".
    PresetMetaPlate bare ({}, "Save preset", true, { "x", "Anything", {}, {} }, {}, {});
    EXPECT_EQ (bare.currentValues().category, "User");

    // A custom parser splits on semicolons, and it is applied to the initial tags as well.
    options.parseTags = [] (const juce::String& text) { return juce::StringArray::fromTokens (text, ";", {}); };
    PresetMetaPlate custom ({}, "Save preset", true, { "x", "Keys", { "a;b" }, {} }, options, {});
    EXPECT_EQ (custom.tags, juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (custom.currentValues().category, "Keys");
}

TEST (PresetMetaPlate, ChipLayoutKeepsRoomForTheOverflowBoxExceptAfterTheLastTag)
{
    // From the plate's corner at (0, 0): chips start at x 39, the row ends at 441, gaps are 6,
    // and the overflow box ("+n", 34 wide) needs 40 unless the chip is the last tag.
    const struct { std::vector<int> widths; int addWidth; int shown; std::vector<int> xs; int addWidthSeen; } cases[] {
        { {}, 80, 0, { 39 }, 80 },
        { { 100, 100, 104 }, 80, 3, { 39, 145, 251, 361 }, 80 },          // exactly full with the last tag
        { { 100, 100, 105 }, 80, 2, { 39, 145, 251, 291 }, 80 },          // one pixel more: "+1"
        { { 100, 100, 104, 10 }, 80, 2, { 39, 145, 251, 291 }, 80 },      // another tag after it: "+2"
        { { 100, 100 }, 120, 2, { 39, 145, 251 }, 120 },                  // entry open: add box 120 wide
        { { 400 }, 80, 0, { 39, 79 }, 80 },                               // a single tag too wide
    };
    for (const auto& c : cases)
    {
        // The last two arguments are the plate's corner; every box is placed relative to it.
        const auto layout = PresetMetaPlate::layoutChips (c.widths, c.addWidth, 0, 0);
        EXPECT_EQ (layout.shown, c.shown);
        ASSERT_EQ (layout.boxes.size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i)
        {
            EXPECT_EQ (layout.boxes[i].getX(), c.xs[i]) << "box " << i;
            EXPECT_EQ (layout.boxes[i].getY(), 144);
            EXPECT_EQ (layout.boxes[i].getHeight(), 20);
        }
        if (layout.shown < (int) c.widths.size())
        {
            EXPECT_EQ (layout.boxes[(size_t) layout.shown].getWidth(), 34);
        }
        EXPECT_EQ (layout.boxes.back().getWidth(), c.addWidthSeen);
    }
}

TEST (PresetMetaPlate, ChipBoundsMeasureTagsAndWidenTheAddBoxWhileAdding)
{
    PresetMetaPlate plate ({}, "Save preset", true, { "x", "User", { "warm", "glue" }, {} }, factoryOptions(), {});
    plate.setBounds (0, 0, 900, 306);
    // Chip widths here come from measuring the tag text, so they must be wider than a bare 26.
    auto layout = plate.chipBounds();
    ASSERT_EQ (layout.shown, 2);
    EXPECT_EQ (layout.boxes[0].getX(), plate.plateBounds().getX() + 39);
    EXPECT_GT (layout.boxes[0].getWidth(), 26);
    EXPECT_LT (layout.boxes.back().getWidth(), 120);

    // While a tag is being added, the add box grows to 120 to hold the entry.
    plate.addingTag = true;
    layout = plate.chipBounds();
    EXPECT_EQ (layout.boxes.back().getWidth(), 120);
}

TEST (PresetMetaPlate, SuggestionIsTheFirstKnownTagThatExtendsTheEntryAndIsNotAChip)
{
    PresetMetaPlate plate ({}, "Save preset", true, { "x", "User", { "vocal" }, {} }, factoryOptions(), {});
    // Matching ignores case and surrounding spaces; an exact match gives nothing, and "v" skips
    // "vocal" because it is already a chip.
    const struct { const char* typed; const char* expected; } cases[] {
        { "", "" }, { "   ", "" }, { "v", "vocals" }, { "VOC", "vocals" }, { "vocals", "" },
        { "w", "warm" }, { "warm", "" }, { "zz", "" }, { " Pu ", "punch" },
    };
    for (const auto& c : cases)
    {
        plate.tagEntry.setText (c.typed, false);
        EXPECT_EQ (plate.tagSuggestion(), juce::String (c.expected)) << c.typed;
    }
}

TEST (PresetMetaPlate, OpenCoversTheViewScaledAndFocusesTheRightBox)
{
    Opened save (true);
    ASSERT_TRUE (save.plateAlive());
    // 1000 / (10/9) = 900 and 340 × 9/10 = 306; the test expects the backdrop to be 500 wide, half
    // of the view's 1000.
    EXPECT_EQ (save.plate->getBounds(), juce::Rectangle<int> (0, 0, 900, 306));
    EXPECT_EQ (save.plate->getParentComponent(), &save.view);
    EXPECT_TRUE (save.plate->backdrop.isValid());
    EXPECT_EQ (save.plate->backdrop.getWidth(), 500);
    EXPECT_TRUE (save.plate->nameBox.hasKeyboardFocus (true));
    EXPECT_EQ (save.plate->nameBox.getHighlightedText(), "Warm Bus");
    // The caret waits after the name, not over its first letter; typing replaces the whole name.
    EXPECT_EQ (save.plate->nameBox.getCaretPosition(), 8);
    EXPECT_GT (save.plate->nameBox.getCaretRectangle().getX(),
               save.plate->nameBox.getCaretRectangleForCharIndex (7).getX());
    save.plate->nameBox.insertTextAtCaret ("Glue");
    EXPECT_EQ (save.plate->nameBox.getText(), "Glue");

    // Edit mode puts focus on the description and locks the name.
    Opened edit (false);
    EXPECT_TRUE (edit.plate->descriptionBox.hasKeyboardFocus (true));
    EXPECT_TRUE (edit.plate->nameBox.isReadOnly());
}

TEST (PresetMetaPlate, FlowOfSaveEscapeAndReturn)
{
    {   // An empty name keeps the plate open and the name box focused.
        Opened o (true, { "   ", "User", {}, {} });
        o.plate->descriptionBox.grabKeyboardFocus();
        // A name of only spaces is refused, and focus moves back to the name box.
        o.plate->commit();
        // Focus reaches the box through the X server, later on a loaded display.
        const bool nameFocused = mirra::test::pumpMessagesUntil ([&] { return o.plateAlive() && o.plate->nameBox.hasKeyboardFocus (true); }, 2000);
        EXPECT_TRUE (o.plateAlive());
        EXPECT_TRUE (o.saved.empty());
        EXPECT_TRUE (nameFocused);
    }
    {   // Escape in the entry first clears it; a second Escape closes without saving.
        Opened o (true);
        // Clicking the tags field opens the entry; the first Escape only clears what was typed.
        click (*o.plate, o.plate->tagsFieldBounds().getCentre());
        ASSERT_TRUE (o.plate->addingTag);
        o.plate->tagEntry.insertTextAtCaret ("dus");
        press (o.plate->tagEntry, juce::KeyPress::escapeKey);
        ASSERT_TRUE (o.plateAlive());
        EXPECT_TRUE (o.plate->tagEntry.isEmpty());
        press (o.plate->tagEntry, juce::KeyPress::escapeKey);
        EXPECT_FALSE (o.plateAlive());
        EXPECT_TRUE (o.saved.empty());
    }
    {   // Return in the entry commits the tag; Return in the name box saves, once.
        Opened o (true);
        o.plate->addingTag = true;
        o.plate->tagEntry.setVisible (true);
        o.plate->tagEntry.grabKeyboardFocus();
        // The entry's Return parses "#Dusty" to "dusty" and adds it as a chip without saving.
        o.plate->tagEntry.insertTextAtCaret ("#Dusty");
        press (o.plate->tagEntry, juce::KeyPress::returnKey);
        ASSERT_TRUE (o.plateAlive());
        EXPECT_EQ (o.plate->tags, juce::StringArray ({ "warm", "glue", "dusty" }));
        EXPECT_TRUE (o.saved.empty());

        o.plate->nameBox.grabKeyboardFocus();
        // The save takes the chips, the new one included.
        press (o.plate->nameBox, juce::KeyPress::returnKey);
        EXPECT_FALSE (o.plateAlive());
        ASSERT_EQ (o.saved.size(), 1u);
        EXPECT_EQ (o.saved[0].name, "Warm Bus");
        EXPECT_EQ (o.saved[0].category, "Mix");
        EXPECT_EQ (o.saved[0].tags, juce::StringArray ({ "warm", "glue", "dusty" }));
    }
    {   // Once SAVE is accepted, Escape and another SAVE do nothing.
        Opened o (true);
        // An accepted commit sets closing at once, but deletion is deferred, so the plate is still
        // alive until messages are pumped.
        o.plate->commit();
        ASSERT_TRUE (o.plateAlive());
        EXPECT_TRUE (o.plate->closing);
        o.plate->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        o.plate->commit();
        mirra::test::pumpMessagesFor (30);
        EXPECT_FALSE (o.plateAlive());
        EXPECT_EQ (o.saved.size(), 1u);
    }
    {   // Tab takes the suggestion while the entry is open, and only then.
        Opened o (true);
        // With the entry closed, Tab adds nothing.
        o.plate->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_EQ (o.plate->tags.size(), 2);
        click (*o.plate, o.plate->tagsFieldBounds().getCentre());
        o.plate->tagEntry.insertTextAtCaret ("voc");
        // "voc" takes "vocal", the first known tag that is not yet a chip, and the entry stays
        // open for the next tag.
        o.plate->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_EQ (o.plate->tags, juce::StringArray ({ "warm", "glue", "vocal" }));
        EXPECT_TRUE (o.plate->tagEntry.isEmpty());
        EXPECT_TRUE (o.plate->addingTag);
    }
    {   // A comma commits what was typed at once.
        Opened o (true);
        // Sending the change notification lets the plate see the commas and make chips of both
        // pieces.
        o.plate->tagEntry.setText ("Air, #Punch,", true);
        mirra::test::pumpMessagesFor (30);
        EXPECT_EQ (o.plate->tags, juce::StringArray ({ "warm", "glue", "air", "punch" }));
        EXPECT_TRUE (o.plate->tagEntry.isEmpty());
    }
}

TEST (PresetMetaPlate, RefusedSaveStaysOpenWithTheReason)
{
    Opened o (false);
    o.result = juce::Result::fail ("The preset file could not be written.");
    // The callback is called, but its failure keeps the plate open with the reason shown and
    // closing cleared, so a later commit can retry.
    o.plate->commit();
    mirra::test::pumpMessagesFor (30);
    ASSERT_TRUE (o.plateAlive());
    EXPECT_EQ (o.saved.size(), 1u);
    EXPECT_EQ (o.plate->failure, "The preset file could not be written.");
    EXPECT_FALSE (o.plate->closing);

    o.result = juce::Result::ok();
    o.plate->commit();
    mirra::test::pumpMessagesFor (30);
    EXPECT_FALSE (o.plateAlive());
    EXPECT_EQ (o.saved.size(), 2u);
}

TEST (PresetMetaPlate, TypingIsLimitedInEveryBox)
{
    Opened o (true, { "", "User", {}, {} });
    const struct { juce::TextEditor* box; int limit; } cases[] {
        { &o.plate->nameBox, PresetMetaPlate::maxNameLength },
        { &o.plate->descriptionBox, PresetMetaPlate::maxDescriptionLength },
        { &o.plate->tagEntry, PresetMetaPlate::maxTagEntryLength },
    };
    for (const auto& c : cases)
    {
        // The tag entry stays hidden until a tag is being added, so each box is shown before
        // typing into it.
        c.box->setVisible (true);
        // Fifty characters past each limit are cut off.
        c.box->insertTextAtCaret (juce::String::repeatedString ("x", c.limit + 50));
        EXPECT_EQ (c.box->getTotalNumChars(), c.limit);
    }
    EXPECT_EQ (PresetMetaPlate::maxNameLength, 128);
}

TEST (PresetMetaPlate, DeletingTheViewTakesThePlateWithItAndNothingIsSaved)
{
    std::vector<PresetMetaPlate::Values> saved;
    auto view = std::make_unique<View>();
    juce::Component::SafePointer<PresetMetaPlate> plate = PresetMetaPlate::open (
        *view, "Save preset", true, { "Keep", "User", {}, {} }, factoryOptions(),
        [&saved] (const PresetMetaPlate::Values& v) { saved.push_back (v); return juce::Result::ok(); }, 10.0f / 9.0f);
    ASSERT_NE (plate.getComponent(), nullptr);

    auto& desktop = juce::Desktop::getInstance();
    const auto windowsBefore = desktop.getNumComponents();
    // The category menu opens as its own desktop window, which the count below checks.
    plate->showCategoryMenu();
    mirra::test::pumpMessagesFor (30);
    ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1) << "the menu is open";
    view.reset();
    EXPECT_EQ (plate.getComponent(), nullptr);
    // The view was a desktop window as well, so once the menu goes too, the count is one below
    // where it started.
    EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windowsBefore - 1; }))
        << "the category menu outlived its plate";
    EXPECT_TRUE (saved.empty());
}

TEST (PresetMetaPlate, CategoryChoicesAreClampedAndIgnoredOnceThePlateIsGone)
{
    Opened o (true);
    // Menu item IDs start at 1, so 3 gives index 2; 99 is clamped to the last category, 6; 0
    // leaves that choice as it was.
    const struct { int itemId; int index; } cases[] { { 3, 2 }, { 99, 6 }, { 0, 6 }, { 1, 0 } };
    for (const auto& c : cases)
    {
        PresetMetaPlate::categoryChosen (o.plate, c.itemId);
        EXPECT_EQ (o.plate->categoryIndex, c.index) << c.itemId;
    }

    juce::Component::SafePointer<PresetMetaPlate> late = o.plate;
    // A second close, and a commit after closing, must each do nothing.
    o.plate->close();
    o.plate->close();
    o.plate->commit();
    mirra::test::pumpMessagesFor (30);
    EXPECT_FALSE (o.plateAlive());
    // The pointer is null by now, so the late choice is ignored.
    PresetMetaPlate::categoryChosen (late, 2);
    EXPECT_TRUE (o.saved.empty());
}

TEST (PresetMetaPlate, Screenshots)
{
    {
        Opened o (true, { "Warm Bus", "Mix", { "warm", "glue", "bus" }, "" });
        shoot (o.view, "plate-save.png");
    }
    {
        Opened o (false, { "Warm Bus", "Mix", { "warm", "glue" }, "" });
        o.plate->descriptionBox.insertTextAtCaret ("Slow opto glue for the mix bus");
        shoot (o.view, "plate-edit.png");
    }
    {
        Opened o (true, { "Lead Vox", "Vocal", { "bright" }, "" });
        click (*o.plate, o.plate->tagsFieldBounds().getCentre());
        o.plate->tagEntry.insertTextAtCaret ("voc");
        shoot (o.view, "plate-adding-tag.png");
    }
    {
        // Nine tags overflow the chip row and show the "+n" box.
        Opened o (true, { "Everything", "Master", { "warm", "glue", "punch", "bright", "air", "vocal", "smooth", "vintage", "wide" }, "Too many tags to show" });
        o.plate->hover = 12;
        shoot (o.view, "plate-overflow.png");
    }
}
