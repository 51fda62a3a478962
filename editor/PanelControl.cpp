/*
 * Turns presses, drags, wheel steps and double-clicks on one spot of the panel into parameter
 * changes the host is told about. A press opens a change gesture and the release closes it; the
 * destructor closes it when no release came. Wheel steps and double-clicks open their own short
 * gesture, except that a wheel step during a drag joins the drag's gesture. Every change goes
 * through setValue, which tells the host only when the value really moved and then repaints the
 * whole panel. The tooltip stays quiet while a knob is dragged or has just been wheeled.
 */
#include "editor/MirraPanel.h"

#include "editor/HelpTexts.h"

#include <cmath>

namespace sarvik::ui
{
MirraPanel::Control::Control (MirraPanel& owner, juce::RangedAudioParameter* p, int k, juce::String part, int fixed)
    : panel (owner), parameter (p), kind (k), partName (std::move (part)), fixedIndex (fixed)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MirraPanel::Control::~Control()
{
    if (gestureActive)
        endGesture();
}

void MirraPanel::Control::beginGesture()
{
    parameter->beginChangeGesture();
    gestureActive = true;
}

void MirraPanel::Control::endGesture()
{
    parameter->endChangeGesture();
    gestureActive = false;
}

int MirraPanel::Control::choiceCount() const
{
    // Choice parameters step through their list; any other parameter is treated as two states.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return choice->choices.size();
    return 2;
}

int MirraPanel::Control::currentIndex() const
{
    // The stored value is clamped to 0..1 before conversion, so even an out-of-range value gives a
    // legal plain index, rounded to the nearest step.
    return juce::roundToInt (parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
}

void MirraPanel::Control::setIndex (int i)
{
    const int n = choiceCount();
    // Wraps in both directions, so stepping past either end lands on the other: with 4 choices, 4
    // becomes 0 and -1 becomes 3.
    const int index = ((i % n) + n) % n;
    const auto& range = parameter->getNormalisableRange();
    // Snapping through the range keeps the value on a legal step before it is normalised again.
    setValue (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
}

void MirraPanel::Control::setValue (float normalised)
{
    // Changes below the epsilon are not sent, so repeated drag events at the same pixel do not
    // flood the host; the repaint still happens.
    if (std::abs (normalised - parameter->getValue()) > panelModel::valueChangeEpsilon)
        parameter->setValueNotifyingHost (normalised);
    panel.repaintAll();
}

bool MirraPanel::Control::hitTest (int x, int y)
{
    // Switches, toggles, labels and banks answer over their whole rectangle; a knob answers only
    // inside the circle inscribed in its width.
    if (kind != knob)
        return true;
    const float r = (float) getWidth() * 0.5f;
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ (float) getWidth() * 0.5f, (float) getHeight() * 0.5f }) <= r;
}

void MirraPanel::Control::mouseDown (const juce::MouseEvent& e)
{
    // Any press first closes an open value editor, even on a control with no parameter.
    panel.closeValueEditor (panel.valueEditor.get());
    if (parameter == nullptr)
        return;

    // A popup-menu click hands the parameter ID to the panel's menu handler and opens no gesture.
    if (e.mods.isPopupMenu())
    {
        if (panel.onControlMenu)
            panel.onControlMenu (parameter->getParameterID());
        return;
    }
    // Command-click on a knob opens the typed value editor instead of starting a drag.
    if (e.mods.isCommandDown() && kind == knob)
    {
        panel.showValueEditor (parameter->getParameterID());
        return;
    }
    // A second press while a gesture is still open (its release was never seen) does not open
    // another.
    if (gestureActive)
        return;

    beginGesture();
    // Drags work from the value at the press, not from the previous drag event.
    dragStartValue = parameter->getValue();
    switch (kind)
    {
        case toggle:
            // A toggle flips at the press: 0.5 and above goes to 0, anything below goes to 1.
            setValue (parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
            break;
        case switchLabel:
            setIndex (fixedIndex);
            break;
        case bank:
        {
            // A press between the bank's buttons picks the nearest one; with no buttons buttonAt
            // gives -1 and nothing changes.
            const int i = panelModel::buttonAt (buttons, e.position);
            if (i >= 0)
                setIndex (i);
            break;
        }
        default:
            break;
    }
}

void MirraPanel::Control::mouseDrag (const juce::MouseEvent& e)
{
    if (! gestureActive)
        return;
    // Positive dy means the mouse moved up, because screen y grows downward.
    const int dy = -juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    if (kind == knob)
    {
        dragging = true;
        setValue (panelModel::dragValue (dragStartValue, dy, e.mods.isShiftDown()));
    }
    else if (kind == rotarySwitch)
    {
        // Counts whole steps from the switch's position at the press; unlike setIndex, it stops at
        // the ends rather than wrapping.
        const int steps = panelModel::switchSteps (dy);
        const int start = juce::roundToInt (parameter->convertFrom0to1 (dragStartValue));
        const int index = juce::jlimit (0, choiceCount() - 1, steps + start);
        const auto& range = parameter->getNormalisableRange();
        setValue (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
        // Remembers that the drag took a step, so the release does not also advance the switch.
        if (steps != 0)
            switchMoved = true;
    }
}

void MirraPanel::Control::mouseUp (const juce::MouseEvent& e)
{
    if (! gestureActive)
        return;
    // A plain click on a rotary switch, with no step and no drag, advances one choice and wraps
    // from the last to the first.
    if (kind == rotarySwitch && ! switchMoved && ! e.mouseWasDraggedSinceMouseDown())
        setIndex (currentIndex() + 1);

    endGesture();
    dragging = false;
    switchMoved = false;
    panel.repaintAll();
}

void MirraPanel::Control::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Resets a knob to its default inside its own gesture; it is ignored while a press gesture is
    // open.
    if (kind != knob || parameter == nullptr || e.mods.isPopupMenu() || gestureActive)
        return;
    parameter->beginChangeGesture();
    setValue (parameter->getDefaultValue());
    parameter->endChangeGesture();
}

void MirraPanel::Control::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (kind != knob || parameter == nullptr)
        return;
    // Vertical movement wins; horizontal counts only when there is no vertical part. wheelValue
    // uses only the sign of d.
    float d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        d = -d;
    if (d == 0.0f)
        return;

    const float v = panelModel::wheelValue (parameter->getValue(), d, e.mods.isShiftDown());
    // A step during a drag joins the drag's gesture rather than opening a second one.
    if (gestureActive)
    {
        setValue (v);
    }
    else
    {
        parameter->beginChangeGesture();
        setValue (v);
        parameter->endChangeGesture();
    }
    // Stamps the time, so getTooltip stays quiet for wheelPopupMs after the last step.
    lastWheelMs = panel.nowMs();
}

juce::String MirraPanel::Control::getTooltip()
{
    // No tooltip during a drag or within 900 ms of a wheel step, so it does not cover the value
    // pop-up.
    if (dragging || panel.nowMs() - lastWheelMs < panelModel::wheelPopupMs)
        return {};

    if (kind == bank)
    {
        // Over a bank, buttons 0 to 9 give their mode tip; an empty tip, a later button or a point
        // between buttons falls back to the control's own tooltip.
        const auto p = getMouseXYRelative().toFloat();
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            if (buttons[i].contains (p))
            {
                const auto tip = i <= 9 ? modeTip ((int) i) : juce::String();
                if (tip.isNotEmpty())
                    return tip;
                break;
            }
        }
    }
    return juce::SettableTooltipClient::getTooltip();
}
} // namespace sarvik::ui
