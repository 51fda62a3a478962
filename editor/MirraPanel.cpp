/*
 * Draws a hardware-style panel from image strips laid out by a geometry model, with one child
 * Control per knob, switch, mode bank, bypass toggle and switch legend for mouse input. The
 * constructor builds those controls from the geometry parts and records the values, bypass state
 * and needle tip it treats as already on screen. Each timer tick moves the needle toward a target
 * taken from the processor's gain-reduction meter, updates the LED level, then lets planRepaints
 * compare the new state with the recorded one. It repaints the whole panel when a parameter
 * changed, and otherwise only the areas that moved. paint picks each part's frame from its
 * parameter, then draws the needle, LED, MIDI marks and popups on top. A TextEditor overlay takes
 * typed values; it commits on Return and is destroyed asynchronously.
 */
#include "editor/MirraPanel.h"

#include "core/MirraProcessor.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/PanelResources.h"

#include <cmath>

namespace sarvik::ui
{
namespace
{
// A knob's hit square has a half side of 1.15 times the part radius, so a knob of radius 40 gets a
// 92 px square.
constexpr float knobBoundsFactor = 1.15f;
// The rotary switch gets a wider square, 1.5 times its radius, so its legends' surroundings also
// catch clicks.
constexpr float switchBoundsFactor = 1.5f;
// The bypass hit area is the bypass box shrunk by 6 px on the left and right and 4 px on the top
// and bottom, and it is clamped to zero in constructor.
constexpr int bypassInsetX = 6, bypassInsetY = 4;
// Switch legends sit on a circle 30 px from the switch centre, each in a 46 by 16 box.
constexpr float legendRadius = 30.0f, legendWidth = 46.0f, legendHeight = 16.0f;
constexpr int valueEditorWidth = 80, valueEditorHeight = 22;
constexpr int popupNameLength = 32;
constexpr float popupCorner = 5.0f, popupTextInset = 11.0f;
// The learn ring is drawn ringGap outside a control's bounds, ringThickness wide; ringArea grows
// bounds by both so the whole stroke is repainted.
constexpr float ringGap = 4.0f, ringThickness = 2.0f;
// Needle movements below this (in panel pixels at the tip) are not worth a repaint.
constexpr float needleRepaintPixels = 0.02f;
// Half of one 8-bit level, so LED changes too small to show are skipped.
constexpr float ledRepaintStep = 0.5f / 255.0f;

constexpr juce::uint32 popupShadowArgb = 0x47000000;
constexpr float needleShadowAlpha = 0.22f;

// Default clock, in milliseconds, used when no Clock is passed in.
double highResolutionMs() { return juce::Time::getMillisecondCounterHiRes(); }

juce::Rectangle<float> square (juce::Point<float> centre, float halfSide)
{
    return { centre.x - halfSide, centre.y - halfSide, 2.0f * halfSide, 2.0f * halfSide };
}
} // namespace

MirraPanel::MirraPanel (MirraProcessor& p, std::function<juce::String (const juce::String&)> tipProvider, Clock c)
    : processor (p),
      clock (c ? std::move (c) : Clock (highResolutionMs)),
      geometry (panelModel::readGeometry (panelLayout())),
      badgeFont (tavrin::fonts::font (1, 10.0f, 0.06f)),
      popupNameFont (tavrin::fonts::font (1, 11.0f, 0.08f)),
      popupValueFont (tavrin::fonts::font (2, 15.0f, 0.02f))
{
    setOpaque (true);

    // tipProvider is captured by reference, so this lambda must only run inside the constructor;
    // without a provider controls get no tooltip.
    auto make = [this, &tipProvider] (const char* id, int kind, const char* part, juce::Rectangle<float> bounds, int fixed) {
        addControl (id, kind, part, bounds, fixed);
        if (tipProvider)
            controls.back()->setTooltip (tipProvider (id));
    };

    // Parameter IDs paired with the geometry part whose centre and radius place each knob.
    const std::pair<const char*, const char*> knobs[] = {
        { "amount", "amount" }, { "toneLow", "low" }, { "toneHigh", "high" }, { "mix", "mix" }, { "gain", "gain" }
    };
    for (const auto& [id, part] : knobs)
    {
        const auto& g = geometry.part (part);
        // A fixed index of -1 marks a control that stands for a whole parameter rather than one
        // switch detent.
        make (id, Control::knob, part, square (g.centre, knobBoundsFactor * g.radius), -1);
    }

    // The bank's bounds are the union of all mode button rectangles, starting from an empty
    // rectangle.
    juce::Rectangle<float> bank;
    for (const auto& b : geometry.part ("mode").buttons)
        bank = bank.getUnion (b);
    make ("mode", Control::bank, "mode", bank, -1);
    {
        // Button rectangles are stored relative to the control's integer origin, so they match its
        // local mouse coordinates.
        auto& control = *controls.back();
        const auto origin = control.getPosition().toFloat();
        for (const auto& b : geometry.part ("mode").buttons)
            control.buttons.push_back (b - origin);
    }

    const auto& character = geometry.part ("character");
    make ("character", Control::rotarySwitch, "character", square (character.centre, switchBoundsFactor * character.radius), -1);

    const auto bypassBox = geometry.part ("bypass").box;
    make ("bypass", Control::toggle, "bypass",
          { bypassBox.getX() + (float) bypassInsetX, bypassBox.getY() + (float) bypassInsetY,
            std::max (0.0f, bypassBox.getWidth() - 2.0f * (float) bypassInsetX),
            std::max (0.0f, bypassBox.getHeight() - 2.0f * (float) bypassInsetY) },
          -1);

    // One legend per switch detent angle. Angles are in degrees, measured from straight up. Near
    // the top or bottom (|sin| < 0.3) the legend is centred; on the right it starts 2 px left of
    // the circle point; on the left it ends 2 px past it. At 90 degrees x = cx + 28; at 0 x = cx -
    // 23; at -90 x = cx - 74.
    for (size_t i = 0; i < character.angles.size(); ++i)
    {
        const float r = character.angles[i] * 0.017453292f;
        const float s = std::sin (r);
        float x = character.centre.x + legendRadius * s;
        if (std::abs (s) < 0.3f)
            x -= legendWidth / 2.0f;
        else if (s > 0.0f)
            x -= 2.0f;
        else
            x = x - legendWidth + 2.0f;
        // Subtracting 8, half the legend height, centres the box vertically on the circle point.
        const float y = character.centre.y - legendRadius * std::cos (r) - 8.0f;
        // The detent index is passed as the fixed index, so each legend knows which switch
        // position it selects.
        make ("character", Control::switchLabel, "character", { x, y, legendWidth, legendHeight }, (int) i);
    }

    // shownValues stays index-aligned with controls; a control without a parameter counts as 0.
    for (const auto& control : controls)
        shownValues.push_back (control->parameter != nullptr ? control->parameter->getValue() : 0.0f);
    // Seeding the shown state from the current state keeps the first tick from forcing a full
    // repaint.
    shownBypass = bypassRaw();
    shownTip = geometry.needleTip (panelModel::needleAngle (needlePosition, geometry.angle0, geometry.angleSpan));

    startTimer (tickMs);
}

MirraPanel::~MirraPanel()
{
    // Stopping the timer first keeps a tick from running on half-destroyed members. The value
    // editor goes before the controls it sits among.
    stopTimer();
    valueEditor.reset();
    controls.clear();
    imageCache.clear();
    onControlMenu = nullptr;
}

void MirraPanel::addControl (const juce::String& paramID, int kind, const juce::String& partName,
                             juce::Rectangle<float> bounds, int fixedIndex)
{
    // An unknown ID gives a null parameter; the control is still added, and painting and value
    // reads skip it.
    auto* parameter = processor.parameters.getParameter (paramID);
    auto control = std::make_unique<Control> (*this, parameter, kind, partName, fixedIndex);
    control->setBounds (bounds.getSmallestIntegerContainer());
    control->setVisible (true);
    addAndMakeVisible (*control);
    controls.push_back (std::move (control));
}

// Legends share the character parameter, so they are skipped to return the rotary switch itself;
// the first match wins.
MirraPanel::Control* MirraPanel::controlFor (const juce::String& paramID) const
{
    for (const auto& c : controls)
        if (c->kind != Control::switchLabel && c->parameter != nullptr && c->parameter->getParameterID() == paramID)
            return c.get();
    return nullptr;
}

float MirraPanel::bypassRaw() const
{
    // Reads the atomic raw value directly, giving 0 when no bypass parameter exists.
    const auto* raw = processor.parameters.getRawParameterValue ("bypass");
    return raw != nullptr ? raw->load() : 0.0f;
}

bool MirraPanel::isBypassed() const { return bypassRaw() >= 0.5f; }

void MirraPanel::repaintArea (juce::Rectangle<int> area)
{
    // The area is clipped to the panel first, so the observer only sees non-empty areas that are
    // really repainted.
    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    if (repaintObserver)
        repaintObserver (area);
    repaint (area);
}

void MirraPanel::setMidiState (const juce::String& learning, std::vector<sarvik::MidiLearnMap::Binding> newBindings)
{
    learningParamId = learning;
    bindings = std::move (newBindings);
    repaintAll();
}

//==============================================================================
// The tick: the needle and the LED follow the meter; the screen is told only of what changed.

void MirraPanel::timerCallback()
{
    // The clock is in milliseconds; dt comes from panelModel::tickSeconds using the previous tick
    // time.
    const double now = clock() * 0.001;
    const double dt = panelModel::tickSeconds (now, lastTickSeconds);
    lastTickSeconds = now;

    const float target = panelModel::needleTarget (processor.gainReductionMeterDb.load(), bypassRaw());
    // The needle state is copied into the model struct, stepped toward the target, and copied
    // back.
    panelModel::Needle needle { needlePosition, needleVelocity };
    panelModel::stepNeedle (needle, target, dt);
    needlePosition = needle.position;
    needleVelocity = needle.velocity;

    // tickCount drives the pulsing of the MIDI learn ring.
    ++tickCount;
    ledLevel = panelModel::ledLevelFor (target);

    planRepaints();
}

void MirraPanel::planRepaints()
{
    // Values are compared exactly. Any change repaints everything, since knob frames, the bypass
    // lamp and the toggle all depend on them.
    bool valuesChanged = bypassRaw() != shownBypass;
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const float v = controls[i]->parameter != nullptr ? controls[i]->parameter->getValue() : 0.0f;
        if (v != shownValues[i])
            valuesChanged = true;
        shownValues[i] = v;
    }
    shownBypass = bypassRaw();

    const auto tip = geometry.needleTip (panelModel::needleAngle (needlePosition, geometry.angle0, geometry.angleSpan));
    const bool needleMoved = tip.getDistanceFrom (shownTip) > needleRepaintPixels;
    // The LED also repaints when it crosses the visible threshold, so it appears and vanishes even
    // on a change smaller than the step.
    const bool ledChanged = std::abs (ledLevel - shownLed) > ledRepaintStep
                            || ((ledLevel > panelModel::ledVisibleLevel) != (shownLed > panelModel::ledVisibleLevel));

    // Both this tick's popup areas and last tick's are repainted, so a popup that closed or moved
    // is erased.
    std::vector<juce::Rectangle<int>> popups;
    for (const auto& c : controls)
        if (showsPopup (*c))
            popups.push_back (popupArea (*c));

    juce::Rectangle<int> ring;
    if (auto* learning = learningParamId.isEmpty() ? nullptr : controlFor (learningParamId))
        ring = ringArea (*learning);

    if (valuesChanged)
    {
        repaintAll();
    }
    else
    {
        if (needleMoved)
            repaintArea (needleArea (needlePosition).getUnion (needleArea (shownNeedlePosition)));
        if (ledChanged)
            repaintArea (ledArea());
        // Old and new ring areas are repainted together so a ring that ended or moved to another
        // control is cleared.
        if (! ring.isEmpty() || ! shownRing.isEmpty())
            repaintArea (ring.getUnion (shownRing));
        for (const auto& area : shownPopups)
            repaintArea (area);
        for (const auto& area : popups)
            repaintArea (area);
    }

    // The shown tip only advances when a repaint happens, so a slow drift adds up until it passes
    // the threshold instead of being lost each tick.
    if (needleMoved || valuesChanged)
    {
        shownTip = tip;
        shownNeedlePosition = needlePosition;
    }
    if (ledChanged || valuesChanged)
        shownLed = ledLevel;
    shownPopups = std::move (popups);
    shownRing = ring;
}

juce::Rectangle<int> MirraPanel::needleArea (float positionDb) const
{
    // Covers the pivot-to-tip line plus its shadow, using the same offset as drawNeedle, grown by
    // 2 px and clipped to the needle window.
    const auto tip = geometry.needleTip (panelModel::needleAngle (positionDb, geometry.angle0, geometry.angleSpan));
    const juce::Point<float> shadow (1.6f, 2.2f);
    const auto line = juce::Rectangle<float> (geometry.pivot, tip);
    return line.getUnion (line + shadow).expanded (2.0f).getSmallestIntegerContainer().getIntersection (geometry.needleClip());
}

juce::Rectangle<int> MirraPanel::ledArea() const
{
    // Matches the LED glow, whose radius is 3.2 times ledRadius, plus 1 px for anti-aliasing.
    return square (geometry.led, 3.2f * geometry.ledRadius).expanded (1.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> MirraPanel::ringArea (const Control& control) const
{
    // With a gap of 4 and a thickness of 2, the control's bounds grow by 6 px on every side.
    return control.getBounds().expanded ((int) ringGap + (int) ringThickness);
}

bool MirraPanel::showsPopup (const Control& control) const
{
    // Only knobs show popups: while being dragged, or for wheelPopupMs after the last wheel move.
    return control.kind == Control::knob
           && (control.dragging || clock() - control.lastWheelMs < panelModel::wheelPopupMs);
}

MirraPanel::PopupText MirraPanel::popupText (const Control& control) const
{
    PopupText t;
    // Without a parameter the text and widths stay empty.
    if (control.parameter == nullptr)
        return t;
    t.name = control.parameter->getName (popupNameLength);
    t.value = control.parameter->getCurrentValueAsText();
    t.nameWidth = tavrin::fonts::stringWidth (popupNameFont, t.name);
    t.valueWidth = tavrin::fonts::stringWidth (popupValueFont, t.value);
    return t;
}

juce::Rectangle<float> MirraPanel::popupBounds (const Control& control, const PopupText& t) const
{
    // The width is the name plus the value plus padding; panelModel places the box near the
    // control and within the panel width.
    return panelModel::popupBounds (control.getBounds(), t.nameWidth + t.valueWidth + panelModel::popupPadding, getWidth());
}

juce::Rectangle<int> MirraPanel::popupArea (const Control& control) const
{
    // The shadow sits 2 px lower than the card.
    return popupBounds (control, popupText (control)).withTrimmedBottom (-2.0f).expanded (1.0f).getSmallestIntegerContainer();
}

//==============================================================================
// Painting.

void MirraPanel::paint (juce::Graphics& g)
{
    // The physical pixel scale sees the display's own scale as well as any transform.
    const bool use2x = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f;
    // Frames are scaled from image strips, so high-quality resampling keeps them smooth at
    // non-integer scales.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The background is stretched over the whole panel; plain black stands in if the image fails
    // to load.
    const auto background = panelImage (imageCache, "bg", "jpg", use2x);
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (juce::Colours::black);

    const bool bypassed = isBypassed();
    for (const auto& c : controls)
    {
        if (c->parameter == nullptr)
            continue;
        const auto& part = geometry.part (c->partName);
        switch (c->kind)
        {
            case Control::knob:
                // The shadow image is only fetched and drawn when its box is in the clip.
                if (g.clipRegionIntersects (part.shadowBox.getSmallestIntegerContainer()))
                {
                    const auto shadow = panelImage (imageCache, c->partName + "_shadow", "png", use2x);
                    if (shadow.isValid())
                        g.drawImage (shadow, part.shadowBox, juce::RectanglePlacement::stretchToFit);
                }
                drawFrame (g, c->partName, panelModel::knobFrame (c->parameter->getValue(), part.frames), use2x);
                break;
            case Control::rotarySwitch:
            case Control::bank:
                // Switch and bank frames come from the denormalised value, which
                // panelModel::indexFrame maps to a frame.
                drawFrame (g, c->partName,
                           panelModel::indexFrame (c->parameter->convertFrom0to1 (c->parameter->getValue()), part.frames), use2x);
                break;
            case Control::toggle:
                drawFrame (g, c->partName, panelModel::toggleFrame (bypassed), use2x);
                break;
            default:
                break;
        }
    }
    drawFrame (g, "lamp", panelModel::lampFrame (bypassed), use2x);

    // Order matters: the needle and LED go over the frames, and the MIDI marks and popups stay on
    // top.
    drawNeedle (g);
    drawLed (g);
    drawMidiMarks (g);

    for (const auto& c : controls)
        if (showsPopup (*c))
            drawPopup (g, *c);
}

void MirraPanel::drawFrame (juce::Graphics& g, const juce::String& partName, int frame, bool use2x)
{
    const auto& part = geometry.part (partName);
    // The part box is truncated to whole pixels for the clip test and the frame box.
    const auto box = juce::Rectangle<int> ((int) part.box.getX(), (int) part.box.getY(),
                                           (int) part.box.getWidth(), (int) part.box.getHeight());
    if (box.isEmpty() || ! g.clipRegionIntersects (box))
        return;

    const auto image = panelImage (imageCache, partName, "png", use2x);
    if (! image.isValid())
        return;

    // Frames are stacked vertically in one strip. A 6400 px strip of 64 frames gives 100 px
    // frames, and frame 10 is drawn shifted up 1000 px.
    const int frameHeight = image.getHeight() / std::max (part.frames, 1);
    if (frameHeight <= 0)
        return;

    // The whole strip is drawn under a clip of one frame: no sub-image is made per paint.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (box);
    if (g.isClipEmpty())
        return;
    const float sx = (float) box.getWidth() / (float) image.getWidth();
    const float sy = (float) box.getHeight() / (float) frameHeight;
    // Shift the strip so the wanted frame is at the top, scale it to the box, then move it to the
    // box's position.
    g.drawImageTransformed (image, juce::AffineTransform::translation (0.0f, (float) (-frameHeight * frame))
                                       .scaled (sx, sy)
                                       .translated ((float) box.getX(), (float) box.getY()));
}

void MirraPanel::drawNeedle (juce::Graphics& g)
{
    const auto clip = geometry.needleClip();
    if (! g.clipRegionIntersects (clip))
        return;

    const float angle = panelModel::needleAngle (needlePosition, geometry.angle0, geometry.angleSpan);
    const auto tip = geometry.needleTip (angle);
    // The shadow offset matches needleArea, so repaints cover the shadow.
    const juce::Point<float> offset (1.6f, 2.2f);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colours::black.withAlpha (needleShadowAlpha));
    g.drawLine ({ geometry.pivot + offset, tip + offset }, 1.4f);
    g.setColour (tavrin::palette::umber);
    g.drawLine ({ geometry.pivot, tip }, 0.9f);
}

void MirraPanel::drawLed (juce::Graphics& g)
{
    if (ledLevel <= panelModel::ledVisibleLevel || ! g.clipRegionIntersects (ledArea()))
        return;

    const auto c = geometry.led;
    const float r = geometry.ledRadius;
    const auto accent = tavrin::palette::amber;
    // A radial glow from the LED centre fades to transparent at 3.2 times the radius, its peak
    // alpha following ledLevel.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.95f * ledLevel), c,
                                             accent.withAlpha (0.0f), { c.x + 3.2f * r, c.y }, true));
    g.fillEllipse (square (c, 3.2f * r));

    // Each channel keeps about 0.714 of its distance from 255, lightening the accent for the LED
    // core.
    auto lighten = [] (juce::uint8 channel) { return (juce::uint8) (255 - (int) ((float) (255 - channel) * 0.71428573f)); };
    const auto core = juce::Colour (lighten (accent.getRed()), lighten (accent.getGreen()), lighten (accent.getBlue()),
                                    std::min (ledLevel + 0.4f, 1.0f));
    g.setColour (core);
    g.fillEllipse (square (c, 0.8f * r));
}

void MirraPanel::drawMidiMarks (juce::Graphics& g)
{
    const auto accent = tavrin::palette::amber;
    for (const auto& c : controls)
    {
        if (c->kind == Control::switchLabel || c->parameter == nullptr)
            continue;
        const auto& id = c->parameter->getParameterID();
        const auto bounds = c->getBounds();

        if (id == learningParamId)
        {
            // The ring's alpha swings between 0.10 and 0.80 as tickCount advances.
            const float alpha = 0.45f + 0.35f * std::sin ((float) tickCount * 0.15f);
            g.setColour (accent.withAlpha (alpha));
            g.drawEllipse (bounds.toFloat().expanded (ringGap), ringThickness);
        }

        // Each binding for this parameter writes a "CC n" badge just below the control; several
        // bindings share the same spot.
        for (const auto& b : bindings)
        {
            if (b.paramId != id)
                continue;
            g.setColour (accent);
            g.setFont (badgeFont);
            tavrin::fonts::drawText (g, "CC " + juce::String (b.cc),
                                     juce::Rectangle<int> (bounds.getX(), bounds.getBottom() - 2, bounds.getWidth(), 12).toFloat(),
                                     juce::Justification::centred, true);
        }
    }
}

void MirraPanel::drawPopup (juce::Graphics& g, const Control& control)
{
    const auto text = popupText (control);
    const auto box = popupBounds (control, text);
    if (! g.clipRegionIntersects (popupArea (control)))
        return;

    // The shadow card is the same box 2 px lower, matching the extra 2 px in popupArea.
    g.setColour (juce::Colour (popupShadowArgb));
    g.fillRoundedRectangle (box.translated (0.0f, 2.0f), popupCorner);
    g.setColour (tavrin::palette::parchment);
    g.fillRoundedRectangle (box, popupCorner);

    // The name is dimmed and left-aligned after the inset; the value is right-aligned at full
    // strength.
    g.setColour (tavrin::palette::sepia.withAlpha ((juce::uint8) 0xb2));
    g.setFont (popupNameFont);
    tavrin::fonts::drawText (g, text.name, { box.getX() + popupTextInset, box.getY(), text.nameWidth + 1.0f, box.getHeight() },
                             juce::Justification::centredLeft, true);
    g.setColour (tavrin::palette::sepia);
    g.setFont (popupValueFont);
    tavrin::fonts::drawText (g, text.value, box.withTrimmedRight (popupTextInset), juce::Justification::centredRight, true);
}

//==============================================================================
// The typed-value editor.

void MirraPanel::showValueEditor (const juce::String& paramID)
{
    auto* control = controlFor (paramID);
    auto* parameter = processor.parameters.getParameter (paramID);
    if (control == nullptr || parameter == nullptr)
        return;

    // Assigning a new editor destroys any previous one.
    valueEditor = std::make_unique<juce::TextEditor>();
    auto* editor = valueEditor.get();
    editor->setFont (tavrin::fonts::font (1, 14.0f, 0.04f));
    editor->setJustification (juce::Justification::centred);
    editor->setText (parameter->getCurrentValueAsText(), false);
    editor->selectAll();

    const auto b = control->getBounds();
    // The editor is centred on the control, 80 by 22 px.
    editor->setBounds (b.getX() + b.getWidth() / 2 - valueEditorWidth / 2, b.getY() + b.getHeight() / 2 - valueEditorHeight / 2,
                       valueEditorWidth, valueEditorHeight);

    // The callbacks hold this editor's raw pointer so a close affects only the editor that raised
    // it.
    editor->onReturnKey = [this, editor, parameter] { commitValueEditor (editor, parameter); };
    editor->onEscapeKey = [this, editor] { closeValueEditor (editor); };
    editor->onFocusLost = [this, editor] { closeValueEditor (editor); };

    addAndMakeVisible (*editor);
    editor->grabKeyboardFocus();
    if (onValueEditorShown)
        onValueEditorShown (*editor);
}

void MirraPanel::commitValueEditor (juce::TextEditor* which, juce::RangedAudioParameter* parameter)
{
    // Only text that looks numeric once trimmed is parsed. getValueForText returns a normalised
    // value, clamped to 0..1 and sent as one gesture.
    const auto text = which->getText();
    if (panelModel::looksLikeNumber (text.trim()))
    {
        const float value = parameter->getValueForText (text);
        if (std::isfinite (value))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
            parameter->endChangeGesture();
            repaintAll();
        }
    }
    // The editor closes whether or not the value was accepted.
    closeValueEditor (which);
}

void MirraPanel::closeValueEditor (juce::TextEditor* which)
{
    if (which == nullptr)
        return;
    // The editor is hidden now but destroyed later, because this can run inside its own Return,
    // Escape or focus callback. The check keeps a newer editor from being removed.
    which->setVisible (false);
    juce::MessageManager::callAsync ([panel = juce::Component::SafePointer<MirraPanel> (this),
                                      editor = juce::Component::SafePointer<juce::TextEditor> (which)] {
        if (panel != nullptr && editor != nullptr && panel->valueEditor.get() == editor.getComponent())
            panel->valueEditor.reset();
    });
}

void MirraPanel::mouseDown (const juce::MouseEvent&)
{
    // Clicking elsewhere on the panel closes any open value editor.
    closeValueEditor (valueEditor.get());
}
} // namespace sarvik::ui
