#include "editor/Glass.h"
#include "GuiProbes.h"

#include <gtest/gtest.h>

namespace
{
using mirra::test::gui::mouseEvent;
using tavrin::GlassOverlay;
namespace glass = tavrin::glass;

juce::Image filled (int w, int h, juce::Colour colour)
{
    // Every pixel is filled right after, so the unclear image leaves no pixel unset.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// The frost is the source size divided by 4, truncated, and at least 1: 1000 x 340 and 1001 x 343
// both give 250 x 85, 9 x 40 gives 2 x 10, and 7 x 3 rises to 1 x 1. An invalid source gives an
// invalid result.
TEST (Frost, SizesFollowAQuarterOfTheSource)
{
    struct Row { int w, h, frostW, frostH; };
    const Row rows[] = { { 1000, 340, 250, 85 }, { 7, 3, 1, 1 }, { 1, 1, 1, 1 }, { 9, 40, 2, 10 }, { 1001, 343, 250, 85 } };

    for (const auto& row : rows)
    {
        const auto out = glass::frost (filled (row.w, row.h, juce::Colours::grey));
        EXPECT_EQ (out.getWidth(), row.frostW) << row.w << " x " << row.h;
        EXPECT_EQ (out.getHeight(), row.frostH) << row.w << " x " << row.h;
        EXPECT_EQ (out.getFormat(), juce::Image::ARGB);
    }

    EXPECT_FALSE (glass::frost (juce::Image()).isValid());
}

// An even colour must come back exactly at every size down to 1 x 1, and the source's pixel is
// checked afterwards to be unchanged.
TEST (Frost, AFlatPictureStaysFlatAndTheSourceIsUntouched)
{
    const auto colour = juce::Colour (0xff336699);

    for (auto size : { juce::Point<int> (64, 40), juce::Point<int> (4, 4), juce::Point<int> (1, 1) })
    {
        const auto source = filled (size.x, size.y, colour);
        const auto out = glass::frost (source);

        for (int y = 0; y < out.getHeight(); ++y)
            for (int x = 0; x < out.getWidth(); ++x)
                ASSERT_EQ (out.getPixelAt (x, y), colour) << x << "," << y;

        EXPECT_EQ (source.getPixelAt (0, 0), colour);
    }
}

TEST (Frost, ABrightSpotSpreadsSymmetrically)
{
    // A white square, 5 x 5 pixels at the frost's scale, in the middle of the 17 x 17 frost (a
    // single pixel's light is too little to survive the blur's integer steps).
    auto source = filled (68, 68, juce::Colour (0xff808080));
    // The white square at 24..43 in the 68-pixel source lands at 6..10 of the 17-pixel frost,
    // centred on 8.
    source.clear ({ 24, 24, 20, 20 }, juce::Colours::white);
    const auto out = glass::frost (source);
    ASSERT_EQ (out.getWidth(), 17);

    const auto level = [&] (int x, int y) { return (int) out.getPixelAt (x, y).getRed(); };
    // The blur lowers the centre below white and keeps it brighter than the square's corner at
    // (10, 10). At (14, 8), six pixels out, it is still above the grey level of 128.
    EXPECT_LT (level (8, 8), 255);
    EXPECT_GT (level (8, 8), level (10, 10));
    EXPECT_GT (level (14, 8), 128);

    // Each level at offset (dx, dy) must equal its three mirror images about (8, 8), so the blur
    // spreads alike in every direction.
    for (int dy = 0; dy <= 8; ++dy)
        for (int dx = 0; dx <= 8; ++dx)
        {
            const int v = level (8 + dx, 8 + dy);
            EXPECT_EQ (level (8 - dx, 8 + dy), v) << dx << "," << dy;
            EXPECT_EQ (level (8 + dx, 8 - dy), v) << dx << "," << dy;
            EXPECT_EQ (level (8 - dx, 8 - dy), v) << dx << "," << dy;
        }
}

// Builds an overlay over a 1000 x 340 backdrop with empty 400 x 200 content and, when asked, a
// close action that counts its calls in closes.
struct OverlayFixture
{
    juce::Component backdrop;
    int closes = 0;
    std::unique_ptr<GlassOverlay> overlay;

    explicit OverlayFixture (bool withClose = true)
    {
        backdrop.setSize (1000, 340);
        overlay = std::make_unique<GlassOverlay> (backdrop, std::make_unique<juce::Component>(), juce::Point<int> (400, 200),
                                                  withClose ? std::function<void()> ([this] { ++closes; }) : nullptr);
        overlay->setBounds (0, 0, 1000, 340);
    }
};

TEST (GlassOverlay, BoxIsCentredWithTheCloseButtonInItsCorner)
{
    OverlayFixture f;
    // The box is centred: x = (1000 - 400) / 2 = 300 and y = (340 - 200) / 2 = 70. The 28-pixel
    // close button sits 14 in from the box's top right (700 - 14 - 28 = 658), and the backdrop
    // frost is a quarter as wide, 250.
    EXPECT_EQ (f.overlay->getBox(), juce::Rectangle<int> (300, 70, 400, 200));
    EXPECT_EQ (f.overlay->getContent()->getBounds(), f.overlay->getBox());
    EXPECT_EQ (f.overlay->getCloseButton().getBounds(), juce::Rectangle<int> (658, 84, 28, 28));
    EXPECT_EQ (f.overlay->getCloseButton().getName(), "close");
    EXPECT_EQ (f.overlay->getCloseButton().getTooltip(), "Close");
    EXPECT_TRUE (f.overlay->getBackdrop().isValid());
    EXPECT_EQ (f.overlay->getBackdrop().getWidth(), 250);
}

TEST (GlassOverlay, EscapeAloneClosesAndOtherKeysPassOn)
{
    struct Row { const char* what; juce::KeyPress key; bool withClose; bool consumed; };
    const auto esc = juce::KeyPress::escapeKey;
    // Only a plain Escape closes and is consumed, and only when a close action is bound; modified
    // Escape and other keys are passed on.
    const Row rows[] = {
        { "Escape", juce::KeyPress (esc), true, true },
        { "Shift+Escape", juce::KeyPress (esc, juce::ModifierKeys::shiftModifier, 0), true, false },
        { "Ctrl+Escape", juce::KeyPress (esc, juce::ModifierKeys::ctrlModifier, 0), true, false },
        { "Alt+Escape", juce::KeyPress (esc, juce::ModifierKeys::altModifier, 0), true, false },
        { "Escape without a close action", juce::KeyPress (esc), false, false },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true, false },
        { "a", juce::KeyPress ('a'), true, false },
    };

    for (const auto& row : rows)
    {
        OverlayFixture f (row.withClose);
        EXPECT_EQ (f.overlay->keyPressed (row.key), row.consumed) << row.what;
        EXPECT_EQ (f.closes, row.consumed ? 1 : 0) << row.what;
    }
}

TEST (GlassOverlay, APressOutsideTheBoxClosesAndInsideBelongsToTheContent)
{
    struct Row { juce::Point<float> at; int closes; };
    // The box includes its left and top edges and excludes its right and bottom ones, as
    // juce::Rectangle::contains does.
    const Row rows[] = {
        { { 300.0f, 70.0f }, 0 },   // box.x, box.y: inside
        { { 699.6f, 269.6f }, 0 },  // just inside the far corner
        { { 700.0f, 150.0f }, 1 },  // box.right: outside
        { { 500.0f, 270.0f }, 1 },  // box.bottom: outside
        { { 10.0f, 10.0f }, 1 },
    };

    for (const auto& row : rows)
    {
        OverlayFixture f;
        f.overlay->mouseDown (mouseEvent (*f.overlay, row.at));
        EXPECT_EQ (f.closes, row.closes) << row.at.toString();
    }

    // Without a close action, a press outside must call nothing; this passes by not crashing.
    OverlayFixture silent (false);
    silent.overlay->mouseDown (mouseEvent (*silent.overlay, { 10.0f, 10.0f })); // nothing to call
}

TEST (GlassOverlay, CloseButtonAsksTheCloseActionBoundAtThatMoment)
{
    OverlayFixture f (false);
    auto& button = f.overlay->getCloseButton();
    // triggerClick is handled through the message loop, so each click is pumped before the count
    // is read.
    button.triggerClick();
    mirra::test::pumpMessagesFor (50); // nothing bound: nothing happens

    // The button reads onClose when it is clicked, not when the overlay was built, so an action
    // bound later is the one called.
    f.overlay->onClose = [&f] { f.closes += 10; };
    button.triggerClick();
    ASSERT_TRUE (mirra::test::pumpMessagesUntil ([&] { return f.closes != 0; }));
    EXPECT_EQ (f.closes, 10);
}

// How an owner with one overlay slot keeps a late close request from closing a newer overlay:
// each overlay's request names the overlay that asked.
TEST (GlassOverlay, AStaleCloseRequestLeavesANewerOverlayOpen)
{
    juce::Component backdrop;
    backdrop.setSize (1000, 340);
    std::unique_ptr<GlassOverlay> slot;

    // Each call replaces the overlay in the slot. Its close request is posted and, when it runs,
    // resets the slot only if the overlay that asked is still the one in it.
    const auto open = [&]
    {
        slot = std::make_unique<GlassOverlay> (backdrop, std::make_unique<juce::Component>(), juce::Point<int> (400, 200), nullptr);
        slot->onClose = [&slot, asked = juce::Component::SafePointer<juce::Component> (slot.get())]
        {
            juce::MessageManager::callAsync ([&slot, asked]
            {
                // asked is null once its overlay is deleted, and a newer overlay in the slot
                // differs from it, so a late request does nothing.
                if (asked != nullptr && slot.get() == asked.getComponent())
                    slot.reset();
            });
        };
        slot->setBounds (0, 0, 1000, 340);
        return slot.get();
    };

    auto* first = open();
    first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); // asks, to be closed later
    auto* second = open();                                           // replaces the first meanwhile
    mirra::test::pumpMessagesFor (50);
    // The first overlay's posted request ran after the second replaced it, and the second must
    // still be open.
    EXPECT_EQ (slot.get(), second);

    second->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (mirra::test::pumpMessagesUntil ([&] { return slot == nullptr; }));
}

TEST (Glass, TextOnAccentFollowsTheAccentsBrightness)
{
    // glass::accent() returns a reference to shared state, so the value is saved here and restored
    // at the end for other tests.
    const auto saved = glass::accent();
    EXPECT_EQ (saved, juce::Colour (0xffe4a43c));

    struct Row { juce::Colour accent; juce::Colour text; };
    // Light accents get the dark text colour and dark accents get white.
    const Row rows[] = {
        { juce::Colours::white, juce::Colour (0xff0e1424) },
        { juce::Colour (0xffe4a43c), juce::Colour (0xff0e1424) },
        { juce::Colour (0xff172036), juce::Colours::white },
        { juce::Colours::black, juce::Colours::white },
    };

    for (const auto& row : rows)
    {
        glass::accent() = row.accent;
        EXPECT_EQ (glass::textOnAccent(), row.text) << row.accent.toString();
    }

    glass::accent() = saved;
}

// The alpha of the button face at a point where no text or outline falls.
int faceAlpha (bool enabled, bool accent, bool lit, bool highlighted)
{
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    {
        juce::Graphics g (image);
        // The empty label keeps text off the face, and the inner braces end the Graphics before
        // the pixel is read.
        glass::drawButton (g, { 0.0f, 0.0f, 120.0f, 40.0f }, "", highlighted, false, enabled, accent, lit, 14.0f);
    }
    return image.getPixelAt (10, 20).getAlpha();
}

TEST (Glass, ButtonFacesUseTheirAlphasAndDimWhenDisabled)
{
    struct Row { const char* what; bool enabled, accent, lit, highlighted; int alpha; };
    // Disabled faces drop to about 0.4 of their alpha (255 to 102, 41 to 16). Lit plain faces show
    // 41 whether highlighted or not.
    const Row rows[] = {
        { "accent", true, true, false, false, 255 },
        { "accent disabled", false, true, false, false, 102 },
        { "plain", true, false, false, false, 15 },
        { "plain highlighted", true, false, false, true, 26 },
        { "plain lit", true, false, true, false, 41 },
        { "plain lit and highlighted", true, false, true, true, 41 },
        { "plain lit disabled", false, false, true, false, 16 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (faceAlpha (row.enabled, row.accent, row.lit, row.highlighted), row.alpha) << row.what;
}
} // namespace

namespace
{
// A stand-in for the editor's view: a dark bar and a warm panel with a row of knobs.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff172036), 0, 0, juce::Colour (0xff0e1424), 0, 40, false));
        g.fillRect (0, 0, getWidth(), 40);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8a8f96), 0, 40, juce::Colour (0xff4a4e55), 0, 340, false));
        g.fillRect (0, 40, getWidth(), 300);

        // Six knobs every 156 units from x = 110, so the last centre is at 890; each has an accent
        // line rising 36 from its centre.
        for (int i = 0; i < 6; ++i)
        {
            const auto centre = juce::Point<float> (110.0f + 156.0f * (float) i, 190.0f);
            g.setColour (juce::Colour (0xff1a1c20));
            g.fillEllipse (juce::Rectangle<float> (84, 84).withCentre (centre));
            g.setColour (juce::Colour (0xffe4a43c));
            g.drawLine ({ centre, centre.translated (0, -36) }, 3.0f);
        }
    }
};

// A small glass sheet: a panel, a search field and a row of the three button faces.
struct GlassSheet : juce::Component
{
    tavrin::GlassButton plain { "ALL" }, lit { "FAVOURITES" }, accent { "LOAD" };
    juce::TextEditor search;

    GlassSheet()
    {
        // lit and accent pick the other two faces, and plain keeps the default.
        lit.lit = true;
        accent.accent = true;
        for (auto* b : { &plain, &lit, &accent })
            addAndMakeVisible (b);
        tavrin::glass::styleTextField (search, "Search presets", false);
        addAndMakeVisible (search);
    }

    void resized() override
    {
        // The field and buttons are placed in from the sheet's edges, with the buttons 70 up from
        // the bottom.
        search.setBounds (32, 64, getWidth() - 64, 34);
        plain.setBounds (32, getHeight() - 70, 120, 34);
        lit.setBounds (164, getHeight() - 70, 140, 34);
        accent.setBounds (getWidth() - 152, getHeight() - 70, 120, 34);
    }

    void paint (juce::Graphics& g) override
    {
        tavrin::glass::drawPanel (g, { 24.0f, 56.0f, (float) getWidth() - 48.0f, 50.0f });
    }
};

TEST (GlassScreenshots, OverlayOverTheEditor)
{
    Backdrop backdrop;
    backdrop.setSize (1000, 340);
    // A 720 x 260 box over the 1000 x 340 backdrop; the empty close action gives it a close button
    // that does nothing.
    GlassOverlay overlay (backdrop, std::make_unique<GlassSheet>(), { 720, 260 }, [] {});
    overlay.setBounds (0, 0, 1000, 340);

    juce::Component view;
    view.setSize (1000, 340);
    view.addAndMakeVisible (backdrop);
    // The overlay is added after the backdrop so it paints on top; the snapshot at scale 2.0 gives
    // a 2000 x 680 picture.
    view.addAndMakeVisible (overlay);
    ASSERT_TRUE (mirra::test::gui::writePng (view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f), "glass-overlay.png"));
}
} // namespace
