#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

// The arithmetic behind the hardware panel, free of components and clocks so that every rule can
// be checked exactly: needle ballistics, filmstrip frames, the drag law and pop-up placement.
namespace sarvik::ui::panelModel
{
// Needle and LED.
inline constexpr float needleSpring = 400.0f;     // per s²
inline constexpr float needleDamping = 32.4f;     // per s
inline constexpr float needleStep = 0.001f;       // s, the integration step
inline constexpr double maxTickSeconds = 0.1;     // a stalled message thread never makes it jump
inline constexpr double firstTickSeconds = 1.0 / 60.0;
inline constexpr float ledFullScaleDb = 14.0f;
inline constexpr float ledVisibleLevel = 0.002f;

// Controls.
inline constexpr float dragPixelsFullRange = 200.0f;
inline constexpr float fineDragFactor = 5.0f;
inline constexpr int switchStepPixels = 22;
inline constexpr float wheelStep = 0.02f;
inline constexpr float fineWheelStep = 0.004f;
inline constexpr double wheelPopupMs = 900.0;
inline constexpr float valueChangeEpsilon = 1.0e-7f;

// Value pop-up.
inline constexpr float popupHeight = 26.0f;
inline constexpr float popupGap = 6.0f;
inline constexpr float popupMargin = 4.0f;
inline constexpr float popupPadding = 30.0f;

struct Needle
{
    float position = 0.0f; // dB of gain reduction shown
    float velocity = 0.0f; // dB/s
};

// What the needle moves toward: the meter (dB, positive when reducing), never below 0, or rest
// while bypassed. A value that is not finite counts as no reduction.
float needleTarget (float meterDb, float bypassRaw);

// Seconds to integrate for a tick at `now` after one at `last` (0 before the first tick).
double tickSeconds (double now, double last);

// Steps the mass-spring at 1 ms for dt seconds (at least one step when dt > 0). A state that
// has stopped being finite starts again from rest.
void stepNeedle (Needle& needle, float target, double dt);

float ledLevelFor (float target);

// The needle's angle in radians, 0 straight up, for a reading in dB of gain reduction.
float needleAngle (float positionDb, float angle0Degrees, float spanDegrees);

// Filmstrip frames, always inside the strip (a NaN shows the first frame).
int knobFrame (float normalised, int frames);
int indexFrame (float plainValue, int frames);
int toggleFrame (bool bypassed);
int lampFrame (bool bypassed);

// A knob drag: the value for a press at `start` and a drag `pixelsUp` pixels upward.
float dragValue (float start, int pixelsUp, bool fine);
// Whole switch steps for a drag of `pixelsUp` pixels (toward zero).
int switchSteps (int pixelsUp);
float wheelValue (float current, float delta, bool fine);

// The mode button under a point, or the one whose centre is nearest (the earlier one on a tie).
int buttonAt (const std::vector<juce::Rectangle<float>>& buttons, juce::Point<float> p);

// Typed text that may become a value: it has to hold at least one digit.
bool looksLikeNumber (const juce::String& text);

// The panel's geometry read from the layout document: part boxes are [x1, y1, x2, y2], the VU
// face [x, y, w, h]. Whatever the document lacks reads as 0 or empty.
struct PartGeometry
{
    int frames = 0;
    juce::Point<float> centre;
    float radius = 0.0f;
    juce::Rectangle<float> box, shadowBox;
    std::vector<float> angles;
    std::vector<juce::Rectangle<float>> buttons;
};

struct PanelGeometry
{
    std::map<juce::String, PartGeometry> parts;
    juce::Point<float> pivot;
    float needleLength = 0.0f, angle0 = 0.0f, angleSpan = 0.0f;
    juce::Rectangle<float> face;
    float noseY = 0.0f;
    juce::Point<float> led;
    float ledRadius = 0.0f;

    const PartGeometry& part (const juce::String& name) const;
    // Where the needle may show: the face above the nose.
    juce::Rectangle<int> needleClip() const;
    juce::Point<float> needleTip (float angle) const;
};

PanelGeometry readGeometry (const juce::var& layout);

// The value pop-up of a control with these bounds, `width` wide: above the control, below it
// when there is no room above, kept 4 px inside the panel's sides.
juce::Rectangle<float> popupBounds (juce::Rectangle<int> control, float width, int panelWidth);
} // namespace sarvik::ui::panelModel
