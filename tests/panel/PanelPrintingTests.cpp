// The printing on the 1x background, measured where it is printed: ink is a pixel darker than
// 0.6 of the plate round it, so the grain and the brushing of the metal never count.
#include "editor/PanelResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
struct Ink
{
    const juce::Image& image;
    juce::Rectangle<int> box;

    float plate() const
    {
        std::vector<float> levels;
        const auto around = box.expanded (3).getIntersection (image.getBounds());
        for (int y = around.getY(); y < around.getBottom(); ++y)
            for (int x = around.getX(); x < around.getRight(); ++x)
                levels.push_back (image.getPixelAt (x, y).getPerceivedBrightness());
        std::sort (levels.begin(), levels.end());
        return levels[levels.size() * 3 / 4];
    }

    // The bounds of the ink in columns [from, to) of the box.
    juce::Rectangle<int> bounds (int from, int to) const
    {
        const auto threshold = 0.6f * plate();
        juce::Rectangle<int> found;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = from; x < to; ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() < threshold)
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
        return found;
    }

    juce::Rectangle<int> bounds() const { return bounds (box.getX(), box.getRight()); }

    // The first glyph from the left: the columns up to the first one without ink.
    juce::Rectangle<int> firstGlyph() const
    {
        const auto all = bounds();
        int end = all.getX();
        while (end < all.getRight() && ! bounds (end, end + 1).isEmpty())
            ++end;
        return bounds (all.getX(), end);
    }
};

juce::Image background()
{
    std::map<juce::String, juce::Image> cache;
    return sarvik::ui::panelImage (cache, "bg", "jpg", false);
}
} // namespace

TEST (PanelPrinting, ScaleNumbersStandAtLeastEightPixelsTallAndTheirSignsDiffer)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    // Where each number is printed, a pixel clear of its ink all round; sign -1 minus, 1 plus.
    struct Number { const char* text; juce::Rectangle<int> box; int sign; };
    const Number numbers[] = {
        { "LOW -6", { 431, 235, 14, 11 }, -1 },  { "LOW 0", { 466, 161, 7, 11 }, 0 },   { "LOW +6", { 495, 235, 14, 11 }, 1 },
        { "HIGH -6", { 537, 235, 14, 11 }, -1 }, { "HIGH 0", { 572, 161, 7, 11 }, 0 },  { "HIGH +6", { 601, 235, 14, 11 }, 1 },
        { "MIX 0", { 762, 231, 6, 11 }, 0 },     { "MIX 50", { 787, 163, 13, 11 }, 0 }, { "MIX 100", { 817, 234, 16, 11 }, 0 },
        { "GAIN -12", { 851, 234, 18, 11 }, -1 }, { "GAIN 0", { 888, 163, 7, 11 }, 0 }, { "GAIN +12", { 914, 234, 19, 11 }, 1 },
        { "AMOUNT 0", { 255, 199, 8, 12 }, 0 },  { "AMOUNT 5", { 314, 58, 7, 12 }, 0 }, { "AMOUNT 10", { 371, 200, 12, 12 }, 0 },
    };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE (n.text);
        const Ink ink { bg, n.box };
        const auto all = ink.bounds();
        EXPECT_GE (all.getHeight(), 8) << all.toString();
        // the box holds the whole number: no ink touches its edge
        EXPECT_TRUE (n.box.reduced (1).contains (all)) << all.toString();

        if (n.sign != 0)
        {
            // a minus and a plus of a figure's width; only the plus has an upright
            const auto sign = ink.firstGlyph();
            EXPECT_GE (sign.getWidth(), 4) << sign.toString();
            if (n.sign > 0)
                EXPECT_GE (sign.getHeight(), 4) << sign.toString();
            else
                EXPECT_LE (sign.getHeight(), 2) << sign.toString();
        }
    }
}

TEST (PanelPrinting, TheMeterCaptionIsTallEnoughToReadAtThreeQuarters)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());
    const juce::Rectangle<int> caption { 800, 101, 86, 11 }; // GAIN REDUCTION, between VU and the nose
    const auto all = Ink { bg, caption }.bounds();
    EXPECT_GE (all.getHeight(), 6) << all.toString(); // 4.5 px and more at 75 %
    EXPECT_TRUE (caption.reduced (1).contains (all)) << all.toString();
}
