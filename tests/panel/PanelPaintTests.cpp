/*
 * Checks that the panel repaints only the areas that change and draws each change where it
 * belongs. The fixture records every rectangle the panel reports to its repaint observer, and
 * `settle` clears that record after letting the needle come to rest, so each assertion sees only
 * what happened after the last settle or clear. Full-panel renders are compared pixel by pixel
 * with `difference`, and the box of changed pixels is checked against rectangles the panel's
 * geometry gives: the needle clip, the part boxes and the LED square.
 */
#include "PanelFixture.h"

using namespace mirra::test;

namespace
{
class PanelPaint : public PanelFixture
{
public:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Each reported area is appended; the list is cleared only by `settle` and by the tests
        // themselves.
        panel->setRepaintObserver ([this] (juce::Rectangle<int> area) { repainted.push_back (area); });
    }

    // Ticks until the needle has long settled on the meter's reading.
    void settle (float meterDb)
    {
        // The panel picks up the new reading from the processor as it ticks.
        processor.gainReductionMeterDb.store (meterDb);
        tick (400);
        // Clearing here keeps the repaints made while settling out of every later check.
        repainted.clear();
    }

    juce::Image render (float scale = 1.0f)
    {
        // The image is the panel's bounds times `scale`, so scale 1 gives one pixel per panel
        // unit.
        return panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
    }

    juce::Rectangle<int> ledSquare() const
    {
        const auto& g = panel->getGeometry();
        // A square 3.2 radii to each side of the LED centre, grown by a pixel and rounded outward:
        // with radius 5 at (100, 50) it is (84, 34, 32, 32), then (83, 33, 34, 34).
        return juce::Rectangle<float> (g.led.x - 3.2f * g.ledRadius, g.led.y - 3.2f * g.ledRadius, 6.4f * g.ledRadius, 6.4f * g.ledRadius)
            .expanded (1.0f)
            .getSmallestIntegerContainer();
    }

    // The bounding box of every pixel that differs between two renders of the same size.
    static juce::Rectangle<int> difference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> outside = {})
    {
        // Stays empty when the images match. `b` is read with `a`'s size, so both must be the same
        // size; the default `outside` is empty and contains no pixel, so it excludes nothing.
        juce::Rectangle<int> box;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y) && ! outside.contains (x, y))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
        return box;
    }

    // True when nothing was repainted at all, which is why tests assert the list is non-empty
    // first.
    bool allWithin (juce::Rectangle<int> area) const
    {
        for (const auto& r : repainted)
            if (! area.contains (r))
                return false;
        return true;
    }

    std::vector<juce::Rectangle<int>> repainted;
};
} // namespace

// A steady reading must not repaint, whether the needle rests above zero or at zero.
TEST_F (PanelPaint, AnIdlePanelWithASteadyMeterRepaintsNothing)
{
    settle (3.0f);
    tick (120);
    EXPECT_TRUE (repainted.empty());

    settle (0.0f);
    tick (120);
    EXPECT_TRUE (repainted.empty());
}

TEST_F (PanelPaint, AMovingNeedleRepaintsOnlyTheFaceAndTheLedItsSquare)
{
    settle (0.0f);
    processor.gainReductionMeterDb.store (8.0f);
    tick (1);
    const auto face = panel->getGeometry().needleClip();
    ASSERT_FALSE (repainted.empty());
    for (const auto& r : repainted)
        EXPECT_TRUE (face.contains (r) || ledSquare().contains (r)) << r.toString();
    EXPECT_TRUE (std::any_of (repainted.begin(), repainted.end(), [&] (auto r) { return face.contains (r); }));
    EXPECT_TRUE (std::any_of (repainted.begin(), repainted.end(), [&] (auto r) { return r == ledSquare(); }));

    // While it swings, only the face: the LED follows the meter, which stands still.
    repainted.clear();
    // The meter no longer changes, so further ticks move only the needle.
    tick (5);
    ASSERT_FALSE (repainted.empty());
    EXPECT_TRUE (allWithin (face));
}

TEST_F (PanelPaint, AParameterChangeOrANewMidiStateRepaintsTheWholePanelOnce)
{
    settle (2.0f);
    setPlain ("toneHigh", 4.0f); // as automation would, with no control touched
    tick (1);
    // Exactly one repaint of the full bounds, and none on the ticks after it.
    ASSERT_EQ (repainted.size(), 1u);
    EXPECT_EQ (repainted[0], panel->getLocalBounds());
    repainted.clear();
    tick (3);
    EXPECT_TRUE (repainted.empty());

    // No tick is run before the check, so this repaint happens inside the call.
    panel->setMidiState ({}, { { 7, "amount" } });
    ASSERT_EQ (repainted.size(), 1u);
    EXPECT_EQ (repainted[0], panel->getLocalBounds());
}

TEST_F (PanelPaint, APendingLearnRepaintsItsRingEveryTickAndNothingElse)
{
    settle (2.0f);
    panel->setMidiState ("mix", {});
    repainted.clear();
    tick (10);
    // One repaint per tick: ten ticks give ten rectangles.
    ASSERT_EQ (repainted.size(), 10u);
    const auto ring = control ("mix").getBounds().expanded (6);
    EXPECT_TRUE (allWithin (ring));

    // The ring around the whole bank for "mode".
    panel->setMidiState ("mode", {});
    repainted.clear();
    tick (1);
    ASSERT_EQ (repainted.size(), 1u);
    EXPECT_TRUE (repainted[0].contains (control ("mode").getBounds().expanded (4)));
}

TEST_F (PanelPaint, AWheelPopupRepaintsItsAreaWhileItShowsAndOnceAfter)
{
    settle (2.0f);
    auto& low = control ("toneLow");
    juce::MouseWheelDetails w {};
    w.deltaY = 1.0f;
    // A wheel step on the knob brings up its value popup; the first tick and the clear drop the
    // repaints of the value change itself.
    low.mouseWheelMove (event (low, centreOf (low), {}, centreOf (low)), w);
    tick (1);
    repainted.clear();

    const auto area = panel->popupArea (low);
    EXPECT_EQ (area.getBottom(), low.getY() - 6 + 2 + 1); // above the knob, its shadow 2 px lower
    tick (20);
    EXPECT_FALSE (repainted.empty());
    // While the popup shows, every repaint stays inside its area.
    EXPECT_TRUE (allWithin (area));

    tick (60); // past 900 ms: one last repaint, then quiet
    repainted.clear();
    tick (10);
    EXPECT_TRUE (repainted.empty());
}

TEST_F (PanelPaint, TheNeedleIsDrawnOnlyInsideTheFace)
{
    settle (0.0f);
    const auto atZero = render();
    settle (25.0f);
    const auto atFull = render();
    // The LED square is excluded because the LED lights with the reading too.
    const auto changed = difference (atZero, atFull, ledSquare());
    ASSERT_FALSE (changed.isEmpty());
    EXPECT_TRUE (panel->getGeometry().needleClip().contains (changed)) << changed.toString();
}

TEST_F (PanelPaint, TheArtScaleFollowsThePhysicalPixelScale)
{
    struct Case { float scale; const char* suffix; };
    for (const auto& c : { Case { 1.0f, "_1x." }, Case { 1.01f, "_1x." }, Case { 1.5f, "_2x." }, Case { 2.0f, "_2x." } })
    {
        SCOPED_TRACE (c.scale);
        // A new panel starts with an empty image cache, so every entry comes from this scale.
        // Scale 1.01 must still pick the 1x art and 1.5 the 2x art.
        sarvik::ui::MirraPanel fresh (processor, {}, [this] { return nowMs; });
        fresh.setBounds (0, 0, 1000, 300);
        // The size is rounded up so the scaled panel fits the image.
        juce::Image image (juce::Image::ARGB, (int) std::ceil (1000 * c.scale), (int) std::ceil (300 * c.scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (c.scale));
        fresh.paintEntireComponent (g, true);

        const auto& cache = fresh.getImageCache();
        EXPECT_GE (cache.size(), 13u); // background, five knobs with shadows, switch, bank, toggle, lamp
        for (const auto& [name, image] : cache)
            EXPECT_TRUE (name.contains (c.suffix)) << name;
    }
}

TEST_F (PanelPaint, FramesFollowTheParameters)
{
    struct Case { const char* id; float from, to; const char* part; };
    const Case cases[] = {
        { "amount", 0.0f, 100.0f, "amount" },
        { "gain", -12.0f, 12.0f, "gain" },
        { "character", 0.0f, 2.0f, "character" },
        { "mode", 0.0f, 7.0f, "mode" },
    };
    // Each case moves one parameter across its range and expects the changed pixels inside that
    // part's box; it is put back afterwards so the next case starts from the same picture.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setPlain (c.id, c.from);
        const auto before = render();
        setPlain (c.id, c.to);
        const auto after = render();
        const auto changed = difference (before, after);
        ASSERT_FALSE (changed.isEmpty());
        EXPECT_TRUE (panel->getGeometry().part (c.part).box.getSmallestIntegerContainer().contains (changed)) << changed.toString();
        setPlain (c.id, c.from);
    }

    // Bypass: the toggle and the lamp change, and the needle swings back with the LED out.
    settle (6.0f);
    const auto running = render();
    setPlain ("bypass", 1.0f);
    const auto bypassed = render();
    const auto& g = panel->getGeometry();
    const auto lamp = g.part ("lamp").box.getSmallestIntegerContainer();
    const auto toggle = g.part ("bypass").box.getSmallestIntegerContainer();
    // Excluding the toggle leaves a change, and it lies in the lamp; excluding the lamp leaves
    // only toggle changes.
    EXPECT_FALSE (difference (running, bypassed, toggle).isEmpty()); // the lamp
    EXPECT_TRUE (lamp.contains (difference (running, bypassed, toggle)));
    EXPECT_TRUE (toggle.contains (difference (running, bypassed, lamp)));
    tick (1);
    // Once bypassed, the LED is out after a single tick, and the needle returns to zero after
    // settling.
    EXPECT_EQ (panel->getLedLevel(), 0.0f);
    settle (6.0f);
    EXPECT_NEAR (panel->getNeedlePosition(), 0.0f, 1.0e-3f);
}
