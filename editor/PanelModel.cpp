/*
 * Holds the panel's pure arithmetic: needle ballistics, frame selection, the drag, wheel and
 * switch laws, mode-button picking, pop-up placement, and reading the geometry out of the parsed
 * layout document. Nothing here touches components or clocks; callers pass in times, pixels and
 * values, so the same input always gives the same result. The needle is a damped spring integrated
 * in fixed 1 ms steps. The geometry reader turns every missing or non-numeric entry into 0, so a
 * partial layout still loads.
 */
#include "editor/PanelModel.h"

#include <cmath>

namespace sarvik::ui::panelModel
{
float needleTarget (float meterDb, float bypassRaw)
{
    // Any nonzero bypass value rests the needle at 0; a negative reading is also clamped to 0.
    if (bypassRaw != 0.0f || ! std::isfinite (meterDb))
        return 0.0f;
    return std::max (meterDb, 0.0f);
}

double tickSeconds (double now, double last)
{
    // The gap is clamped to [0, maxTickSeconds], so a clock that went backwards integrates nothing
    // and a 2 s stall integrates only 0.1 s.
    if (last > 0.0)
        return juce::jlimit (0.0, maxTickSeconds, now - last);
    return (double) (float) firstTickSeconds;
}

void stepNeedle (Needle& needle, float target, double dt)
{
    // A zero, negative or NaN dt leaves the needle untouched.
    if (! (dt > 0.0))
        return;

    const auto span = (float) dt;
    float t = 0.0f;
    // Semi-implicit Euler: velocity is updated first, and the new velocity moves the position. A
    // 16 ms tick runs about 16 steps; float rounding in t can add one more.
    do
    {
        t += needleStep;
        needle.velocity += ((target - needle.position) * needleSpring - needle.velocity * needleDamping) * needleStep;
        needle.position += needle.velocity * needleStep;
    } while (t < span);

    // A runaway state resets to rest at 0 dB instead of carrying NaN into drawing.
    if (! std::isfinite (needle.position) || ! std::isfinite (needle.velocity))
        needle = {};
}

float ledLevelFor (float target)
{
    // Linear in dB: 7 dB of reduction gives 0.5, 14 dB or more gives full brightness, and 0 or
    // less stays dark.
    return juce::jlimit (0.0f, 1.0f, target / ledFullScaleDb);
}

float needleAngle (float positionDb, float angle0Degrees, float spanDegrees)
{
    // The reading is turned back into a linear gain and placed between 0.1 and 10^0.15. For
    // example, 0 dB gives n of about 0.686, 20 dB or more gives 0, and -3 dB reaches 1.
    const float gain = std::pow (10.0f, -positionDb / 20.0f);
    const float top = std::pow (10.0f, 0.15f);
    const float n = juce::jlimit (0.0f, 1.0f, (gain - 0.1f) / (top - 0.1f));
    // The span is applied in degrees, then the result is converted to radians.
    return (spanDegrees * n + angle0Degrees) * 0.017453292f;
}

namespace
{
int clampedFrame (float position, int frames)
{
    // A strip with one frame or none always shows frame 0.
    if (std::isnan (position) || frames <= 1)
        return 0;
    return juce::roundToInt (juce::jlimit (0.0f, (float) (frames - 1), position));
}
} // namespace

// For example, 0.5 on a 65-frame strip gives 32.0, which is frame 32; 1.0 gives the last frame,
// 64.
int knobFrame (float normalised, int frames) { return clampedFrame (normalised * (float) (frames - 1), frames); }
// The plain value is the frame number itself: a choice index picks its own frame, clamped to the
// strip.
int indexFrame (float plainValue, int frames) { return clampedFrame (plainValue, frames); }
int toggleFrame (bool bypassed) { return bypassed ? 1 : 0; }
// Frame 0 is the lit lamp.
int lampFrame (bool bypassed) { return bypassed ? 1 : 0; }

float dragValue (float start, int pixelsUp, bool fine)
{
    // Full range takes 200 px, or 1000 px with fine. From 0.5, a drag of 50 px up gives 0.75, or
    // 0.55 with fine; the result is clamped to [0, 1].
    const float pixels = dragPixelsFullRange * (fine ? fineDragFactor : 1.0f);
    return juce::jlimit (0.0f, 1.0f, start + (float) pixelsUp / pixels);
}

// Integer division truncates toward zero: 43 px up gives 1 step, 44 px gives 2, and 43 px down
// gives -1.
int switchSteps (int pixelsUp) { return pixelsUp / switchStepPixels; }

float wheelValue (float current, float delta, bool fine)
{
    const float step = fine ? fineWheelStep : wheelStep;
    // Only the sign of delta counts, so a fast flick moves as far as a slow notch: 0.02 per event,
    // or 0.004 with fine.
    return juce::jlimit (0.0f, 1.0f, current + (delta > 0.0f ? step : -step));
}

int buttonAt (const std::vector<juce::Rectangle<float>>& buttons, juce::Point<float> p)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto& b = buttons[i];
        // Half-open containment: a point on the edge between two touching buttons belongs to the
        // one to its right or below.
        if (p.x >= b.getX() && p.y >= b.getY() && p.x < b.getRight() && p.y < b.getBottom())
            return (int) i;
    }

    // Otherwise the nearest centre wins; the strict < keeps the earlier button on a tie, and an
    // empty list gives -1.
    int nearest = -1;
    float best = 0.0f;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const float d = buttons[i].getCentre().getDistanceFrom (p);
        if (nearest < 0 || d < best)
        {
            nearest = (int) i;
            best = d;
        }
    }
    return nearest;
}

bool looksLikeNumber (const juce::String& text)
{
    // A single digit anywhere is enough, so "-3dB" passes and a lone "-" does not.
    return text.containsAnyOf ("0123456789");
}

juce::Rectangle<float> popupBounds (juce::Rectangle<int> control, float width, int panelWidth)
{
    // The pop-up goes above the control by popupGap; if that would start within popupMargin of the
    // top, it goes below instead. A control at y 20 would put it at -12, so it goes below.
    float y = (float) control.getY() - popupHeight - popupGap;
    if (y < popupMargin)
        y = (float) control.getBottom() + popupGap;

    // Centred over the control, then pushed inside the left or right margin.
    float x = control.toFloat().getCentreX() - width / 2.0f;
    if (x < popupMargin)
        x = popupMargin;
    else
        x = std::min (x, (float) panelWidth - width - popupMargin);

    return { x, y, width, popupHeight };
}
} // namespace sarvik::ui::panelModel

namespace sarvik::ui::panelModel
{
namespace
{
float number (const juce::var& v)
{
    // Only numeric vars count; strings, bools, objects and void read as 0.
    return v.isInt() || v.isInt64() || v.isDouble() ? (float) (double) v : 0.0f;
}

float element (const juce::var& array, int i)
{
    // A missing array, or an index past its end, reads as 0.
    return array.isArray() && i < array.size() ? number (array[i]) : 0.0f;
}

juce::Point<float> point (const juce::var& v) { return { element (v, 0), element (v, 1) }; }

juce::Rectangle<float> box (const juce::var& v)
{
    // Layout boxes are stored as corners, so elements 2 and 3 become the right and bottom edges.
    return juce::Rectangle<float>::leftTopRightBottom (element (v, 0), element (v, 1), element (v, 2), element (v, 3));
}

juce::Rectangle<float> xywh (const juce::var& v)
{
    // The VU face alone is stored as x, y, width, height.
    return { element (v, 0), element (v, 1), element (v, 2), element (v, 3) };
}
} // namespace

const PartGeometry& PanelGeometry::part (const juce::String& name) const
{
    // An unknown part name gets a shared empty geometry (0 frames, empty boxes) instead of an
    // error; the reference stays valid for the whole program.
    static const PartGeometry none;
    const auto found = parts.find (name);
    return found != parts.end() ? found->second : none;
}

juce::Rectangle<int> PanelGeometry::needleClip() const
{
    // When noseY lies above the face top, the clip has zero height and no needle shows.
    const float top = std::min (noseY, face.getY());
    return juce::Rectangle<float> (face.getX(), top, face.getWidth(), std::max (noseY - face.getY(), 0.0f))
        .getSmallestIntegerContainer();
}

juce::Point<float> PanelGeometry::needleTip (float angle) const
{
    // Angle 0 points straight up; sin gives x and minus cos gives y, because screen y grows
    // downward.
    return { pivot.x + std::sin (angle) * needleLength, pivot.y - std::cos (angle) * needleLength };
}

PanelGeometry readGeometry (const juce::var& layout)
{
    PanelGeometry g;
    // Each property of "parts" becomes one named PartGeometry; a layout without a "parts" object
    // leaves the map empty.
    if (auto* parts = layout["parts"].getDynamicObject())
    {
        for (const auto& entry : parts->getProperties())
        {
            const auto& v = entry.value;
            PartGeometry p;
            // A fractional frame count truncates toward zero.
            p.frames = (int) number (v["frames"]);
            p.centre = point (v["centre"]);
            p.radius = number (v["radius"]);
            p.box = box (v["box"]);
            p.shadowBox = box (v["shadowBox"]);
            if (const auto* angles = v["angles"].getArray())
                for (const auto& a : *angles)
                    p.angles.push_back (number (a));
            if (const auto* buttons = v["buttons"].getArray())
                for (const auto& b : *buttons)
                    p.buttons.push_back (box (b));
            g.parts[entry.name.toString()] = std::move (p);
        }
    }

    // A missing "vu" or "cell" object reads as void, so its fields all become 0.
    const auto& vu = layout["vu"];
    g.pivot = point (vu["pivot"]);
    g.needleLength = number (vu["needle"]);
    g.angle0 = number (vu["angle0"]);
    g.angleSpan = number (vu["angleSpan"]);
    g.face = xywh (vu["face"]);
    g.noseY = number (vu["noseY"]);

    const auto& cell = layout["cell"];
    g.led = point (cell["led"]);
    g.ledRadius = number (cell["ledRadius"]);
    return g;
}
} // namespace sarvik::ui::panelModel
