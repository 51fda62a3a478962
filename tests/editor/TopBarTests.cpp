/*
 * Tests TopBar through its callbacks, its bounds and its painted pixels. The key helper finds each
 * ToolKey child by name, and the tests place keys at bar widths 1000 and 1200, click them and
 * render them into transparent images. Synthetic mouse releases check how clicks route to the
 * status badge and the name box. The delayed restore after showCopied is awaited with the GUI
 * pump, once more after the bar is deleted. Pixel scans check disabled alpha, hover outlines,
 * missing-glyph boxes and where the bank badge ends.
 */
#include "editor/TopBar.h"
#include "GuiProbes.h"

#include <gtest/gtest.h>

namespace
{
using mirra::test::gui::findChild;
using mirra::test::gui::mouseEvent;
using tavrin::TopBar;
using tavrin::parts::ToolKey;

// Copy-key texts built from UTF-8: the first is the key's text on a new bar, and the second is
// what setSlot gives it for slot 1 below.
const juce::String arrowAB = juce::String::fromUTF8 ("A \xe2\x86\x92 B");
const juce::String arrowBA = juce::String::fromUTF8 ("B \xe2\x86\x92 A");

// When the child is missing, this records a non-fatal failure and returns one shared placeholder
// key, so the test goes on and reports every other mismatch instead of dereferencing null.
ToolKey& key (TopBar& bar, const juce::String& name)
{
    auto* k = findChild<ToolKey> (bar, name);
    if (k == nullptr)
    {
        ADD_FAILURE() << "no key " << name;
        static ToolKey missing { "missing", false };
        return missing;
    }
    return *k;
}

TEST (TopBar, KeysSitWhereTheBarPutsThemAndTheRightBlockFollowsTheRightEdge)
{
    // Bounds are given for width 1000, and keys marked right must move with the right edge; at
    // width 1200 "menu" sits at x 1159 while "prev" stays at 114.
    struct Row { const char* name; juce::Rectangle<int> at1000; bool right; };
    const Row rows[] = {
        { "prev", { 114, 8, 22, 23 }, false },  { "next", { 424, 8, 22, 23 }, false },
        { "default", { 452, 8, 24, 23 }, false }, { "SAVE", { 482, 8, 40, 23 }, false },
        { "SAVE AS", { 528, 8, 54, 23 }, false }, { "undo", { 588, 8, 28, 24 }, false },
        { "redo", { 622, 8, 28, 24 }, false },  { "A", { 839, 8, 24, 23 }, true },
        { "B", { 869, 8, 24, 23 }, true },      { "A > B", { 899, 8, 52, 23 }, true },
        { "menu", { 959, 7, 29, 25 }, true },
    };

    TopBar bar ("MIRRA-46");
    ASSERT_EQ (bar.getWidth(), 1000);
    ASSERT_EQ (bar.getHeight(), 40);

    for (int width : { 1000, 1200 })
    {
        bar.setSize (width, 40);
        for (const auto& row : rows)
        {
            const auto expected = row.right ? row.at1000.translated (width - 1000, 0) : row.at1000;
            EXPECT_EQ (key (bar, row.name).getBounds(), expected) << row.name << " at width " << width;
        }
    }
}

TEST (TopBar, KeysCallTheirCallbacksAndUnboundOnesDoNothing)
{
    TopBar bar ("MIRRA-46");
    juce::StringArray calls;
    bar.onPrev = [&] { calls.add ("prev"); };
    bar.onRedo = [&] { calls.add ("redo"); };
    bar.onMenu = [&] { calls.add ("menu"); };
    bar.onSelectSlot = [&] (int s) { calls.add ("slot" + juce::String (s)); };

    // The joined string lists callbacks in click order, and A and B reach onSelectSlot with 0 and
    // 1.
    for (auto* name : { "prev", "redo", "menu", "A", "B", "SAVE", "next" }) // SAVE and next are unbound
        key (bar, name).onClick();

    EXPECT_EQ (calls.joinIntoString (","), "prev,redo,menu,slot0,slot1");
}

TEST (TopBar, MouseUpRoutesToTheBadgeOrTheNameBoxOnly)
{
    TopBar bar ("MIRRA-46");
    bar.setStatus ("UPDATE 1.0.2");
    const auto badge = bar.statusBadgeBounds();
    ASSERT_FALSE (badge.isEmpty());
    // The badge ends at 412.9, inside the name box span tested below, so a release on it must
    // count only as a status click.
    EXPECT_FLOAT_EQ (badge.getRight(), 412.9f);

    struct Row { const char* what; juce::Point<float> at; juce::ModifierKeys mods; bool dragged; int status; int name; };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    // The name box takes a release at its left edge 141.9 but not at 417.9, and a right button, a
    // drag or a point outside triggers neither callback.
    const Row rows[] = {
        { "badge", badge.getCentre(), left, false, 1, 0 },
        { "name box", { 200.0f, 20.0f }, left, false, 0, 1 },
        { "name box left edge", { 141.9f, 6.5f }, left, false, 0, 1 },
        { "name box right edge", { 417.9f, 20.0f }, left, false, 0, 0 },
        { "right button on the name", { 200.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier, false, 0, 0 },
        { "right button on the badge", badge.getCentre(), juce::ModifierKeys::rightButtonModifier, false, 0, 0 },
        { "dragged", { 200.0f, 20.0f }, left, true, 0, 0 },
        { "outside", { 700.0f, 20.0f }, left, false, 0, 0 },
    };

    for (const auto& row : rows)
    {
        // The counters and callbacks are rebuilt for each row, so each row's counts start at zero.
        int status = 0, name = 0;
        bar.onStatusClick = [&] { ++status; };
        bar.onNameClick = [&] { ++name; };
        bar.mouseUp (mouseEvent (bar, row.at, row.mods, row.dragged));
        EXPECT_EQ (status, row.status) << row.what;
        EXPECT_EQ (name, row.name) << row.what;
    }

    bar.onStatusClick = nullptr;
    bar.onNameClick = nullptr;
    // There is no expectation here: a release on the badge with both callbacks cleared must simply
    // return.
    bar.mouseUp (mouseEvent (bar, badge.getCentre())); // unbound: nothing happens
}

TEST (TopBar, StatusBadgeIsCappedSoALongVersionNeverCoversTheName)
{
    TopBar bar ("MIRRA-46");
    EXPECT_TRUE (bar.statusBadgeBounds().isEmpty());

    bar.setStatus ("UPDATE 1.0.2");
    const auto shortBadge = bar.statusBadgeBounds();
    EXPECT_GT (shortBadge.getWidth(), 16.0f);
    EXPECT_LT (shortBadge.getWidth(), TopBar::maxStatusBadgeWidth);
    EXPECT_FLOAT_EQ (shortBadge.getY(), 11.5f);
    EXPECT_FLOAT_EQ (shortBadge.getHeight(), 16.0f);

    bar.setStatus ("UPDATE " + juce::String::repeatedString ("1.0.2-beta", 30));
    const auto longBadge = bar.statusBadgeBounds();
    EXPECT_FLOAT_EQ (longBadge.getWidth(), TopBar::maxStatusBadgeWidth);
    // The capped badge keeps the same right edge as the short one.
    EXPECT_FLOAT_EQ (longBadge.getRight(), 412.9f);

    // A long name and a long badge together still paint (the name's width never goes negative).
    bar.setPreset (juce::String::repeatedString ("Very long preset name ", 10), "FACTORY");
    juce::Image image (juce::Image::ARGB, 1000, 40, true);
    juce::Graphics g (image);
    bar.paintEntireComponent (g, false);
}

TEST (TopBar, CopiedShowsFor900MsThenTheLatestCopyText)
{
    TopBar bar ("MIRRA-46");
    auto& copy = key (bar, "A > B");
    EXPECT_EQ (copy.getButtonText(), arrowAB);
    EXPECT_TRUE (key (bar, "A").getToggleState());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    bar.showCopied();
    // Selecting a slot while COPIED shows moves the toggle at once but holds the new text back
    // until the restore.
    bar.setSlot (1, arrowBA);

    EXPECT_EQ (copy.getButtonText(), "COPIED");
    EXPECT_TRUE (key (bar, "B").getToggleState());
    EXPECT_FALSE (key (bar, "A").getToggleState());

    // ASSERT, so the timing checks don't run if the text never changes.
    ASSERT_TRUE (mirra::test::gui::pumpUntil ([&] { return copy.getButtonText() != "COPIED"; }));
    // JUCE's timer thread may count a little of its own idle wait (under 100 ms) into the delay.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 790.0);
    // The restore shows the text set during the delay, not the text from before showCopied.
    EXPECT_EQ (copy.getButtonText(), arrowBA);

    // Without "COPIED" showing, a new copy text shows at once.
    bar.setSlot (0, arrowAB);
    EXPECT_EQ (copy.getButtonText(), arrowAB);
}

TEST (TopBar, ABarDeletedWhileCopiedShowsIsLeftAlone)
{
    auto bar = std::make_unique<TopBar> ("MIRRA-46");
    bar->showCopied();
    bar.reset();
    // Pumps past the 900 ms delay so that the restore runs after the bar is gone.
    mirra::test::gui::pumpFor (1200); // the delayed restore finds no bar (ASan watches)
}

// The maximum alpha the key draws at with the given state, over a transparent image.
int maxAlpha (ToolKey& k, bool highlighted, juce::Rectangle<int> within = {})
{
    // The image starts fully transparent, so every non-zero alpha comes from the key's own
    // drawing; paintButton is called with the key not pressed.
    juce::Image image (juce::Image::ARGB, k.getWidth(), k.getHeight(), true);
    {
        juce::Graphics g (image);
        k.paintButton (g, highlighted, false);
    }

    if (within.isEmpty())
        within = image.getBounds();

    int best = 0;
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

TEST (TopBar, DisabledKeysDrawAtAThirdOfTheirAlphaWithoutHoverOutline)
{
    juce::Component parent;
    TopBar bar ("MIRRA-46");
    parent.addAndMakeVisible (bar);
    auto& undo = key (bar, "undo");
    // A one-pixel column at x 0, trimmed by 4 pixels at top and bottom, where the hover outline
    // shows.
    const auto leftEdge = juce::Rectangle<int> (0, 4, 1, undo.getHeight() - 8);

    const int full = maxAlpha (undo, false);
    // A strong base keeps the proportional check below meaningful.
    ASSERT_GT (full, 200);
    EXPECT_GT (maxAlpha (undo, true, leftEdge), 100) << "an enabled key shows its hover outline";

    struct Row { const char* what; std::function<void()> disable; };
    const Row rows[] = {
        { "the key disabled", [&] { bar.setUndoRedoEnabled (false, true); } },
        { "the bar disabled", [&] { bar.setEnabled (false); } },
    };

    for (const auto& row : rows)
    {
        // Both causes are cleared before each row so that each row tests one cause alone.
        bar.setUndoRedoEnabled (true, true);
        bar.setEnabled (true);
        row.disable();
        // A disabled key draws at 0.35 of its full alpha: with full = 240 the expected value is
        // roundToInt (84.0) = 84, within 2.
        EXPECT_NEAR (maxAlpha (undo, false), juce::roundToInt (full * 0.35f), 2) << row.what;
        EXPECT_EQ (maxAlpha (undo, true, leftEdge), 0) << row.what << ": no hover outline";
    }
}

// Renders the key's face; the same key with the symbol replaced by a private-use character
// (which no font here has) shows what a missing glyph looks like.
juce::Image keyFace (ToolKey& k, const juce::String& text)
{
    // Rendered at three times the key's size so that a symbol and a box differ in more pixels.
    juce::Image image (juce::Image::ARGB, k.getWidth() * 3, k.getHeight() * 3, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (3.0f));
    const auto* oldGlyph = k.glyph;
    const auto utf8 = text.toStdString();

    // Keys that draw a glyph take it from the glyph pointer, and the others from their button
    // text; the pointer is aimed at utf8, which lives only until return, so it is restored after
    // painting.
    if (k.glyph != nullptr)
        k.glyph = utf8.c_str();
    else
        k.setButtonText (text);

    k.paintButton (g, false, false);
    k.glyph = oldGlyph;
    return image;
}

// Compares pixel by pixel and stops at the first difference; both images come from the same key,
// so their sizes match.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (TopBar, KeyGlyphsAndCopyTextsNeverDrawAMissingGlyphBox)
{
    TopBar bar ("MIRRA-46");
    const auto missing = juce::String::charToString ((juce::juce_wchar) 0xe000);

    struct Row { const char* key; juce::String text; juce::String probe; };
    const Row rows[] = {
        { "prev", juce::String::fromUTF8 ("\xe2\x80\xb9"), missing },
        { "next", juce::String::fromUTF8 ("\xe2\x80\xba"), missing },
        { "default", juce::String::fromUTF8 ("\xe2\x9f\xb2"), missing },
        { "undo", juce::String::fromUTF8 ("\xe2\x86\xb6"), missing },
        { "redo", juce::String::fromUTF8 ("\xe2\x86\xb7"), missing },
        { "menu", juce::String::fromUTF8 ("\xe2\x98\xb0"), missing },
        { "A > B", arrowAB, "A " + missing + " B" },
        { "A > B", arrowBA, "B " + missing + " A" },
    };

    for (const auto& row : rows)
    {
        auto& k = key (bar, row.key);
        const auto drawn = keyFace (k, row.text);
        const auto box = keyFace (k, row.probe);
        // Identical images would mean the font had no glyph for the symbol and drew the same box
        // as for the probe.
        EXPECT_FALSE (sameImage (drawn, box)) << row.text << " draws like a missing glyph";
    }
}

TEST (TopBar, EmptyStatusLeavesTheBankBadgeEndingAtTheNameBoxEnd)
{
    TopBar bar ("MIRRA-46");
    juce::Image image (juce::Image::ARGB, 1000, 40, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, false);
    }

    // The bank badge is the only grey-blue text in the name box; its last column is just left of 407.9.
    int rightmost = -1;
    // Scans columns 142 to 417 and rows 10 to 29, and counts a pixel as badge text when its blue
    // exceeds 80 and beats its red by more than 12.
    for (int x = 142; x < 418; ++x)
        for (int y = 10; y < 30; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getBlue() > 80 && c.getBlue() > c.getRed() + 12)
                rightmost = std::max (rightmost, x);
        }

    // With no status set, the badge must end between columns 398 and 408.
    EXPECT_GE (rightmost, 398);
    EXPECT_LE (rightmost, 408);
}
} // namespace
