/*
 * Shared fixture for the panel tests: a real processor with a GestureRecorder listening to it, and
 * a panel built with a tooltip function returning "TIP " plus the ID and a clock that reads the
 * fixture's nowMs. The panel's timer is stopped, so its ticks run only through tick(). The mouse
 * helpers build events aimed straight at a control, with drags measured from the control's centre.
 * SetUp adds the listener before the panel exists, and TearDown destroys the panel and pumps
 * messages before removing the listener, so gestures ended during destruction are still counted.
 */
#pragma once

#include "core/MirraProcessor.h"
#include "editor/MirraPanel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace mirra::test
{
// Ctrl modifier, used to show that a Ctrl-click on the switch acts as a plain click.
inline const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

// Counts the host gestures the processor announces, per parameter, as a host would see them.
struct GestureRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Tracks open depth per parameter index; deepest is the highest depth reached on any single
    // parameter since the last reset.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begun;
        deepest = std::max (deepest, ++open[index]);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ended;
        // An end without a matching begin drives the depth negative, which balanced() then
        // reports.
        --open[index];
    }

    // True only when every parameter seen has as many ends as begins; entries back at zero do not
    // count against it.
    bool balanced() const
    {
        for (const auto& [index, depth] : open)
            if (depth != 0)
                return false;
        return true;
    }

    void reset()
    {
        open.clear();
        begun = ended = deepest = 0;
    }

    std::map<int, int> open;
    int begun = 0, ended = 0, deepest = 0;
};

// A panel on a real processor, driven by a clock the test owns; its own timer is stopped so
// every tick is the test's.
class PanelFixture : public ::testing::Test
{
public:
    using Panel = sarvik::ui::MirraPanel;
    using Control = Panel::Control;

    void SetUp() override
    {
        processor.addListener (&gestures);
        // The clock lambda captures this, so the panel must not outlive the fixture.
        panel = std::make_unique<Panel> (processor, [] (const juce::String& id) { return "TIP " + id; },
                                         [this] { return nowMs; });
        panel->stopTimer();
        // 1000 × 300 is the size the expected control bounds in the tests were laid out for.
        panel->setBounds (0, 0, 1000, 300);
    }

    void TearDown() override
    {
        // The panel goes first, because destroying it can end gestures, and the messages it queued
        // are then dispatched while the recorder still listens.
        panel.reset();
        pump();
        processor.removeListener (&gestures);
    }

    static void pump()
    {
        // Dispatches at most 100 pending messages and stops early when the queue is empty.
        for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    Control& control (const juce::String& id) { return *panel->controlFor (id); }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    void setNormalised (const char* id, float v) { parameter (id).setValueNotifyingHost (v); }
    // Converts a plain value through the parameter's range to the normalised value the host path
    // takes.
    void setPlain (const char* id, float v) { setNormalised (id, parameter (id).convertTo0to1 (v)); }
    // Reads the raw atomic value, in the parameter's plain units.
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            // The clock advances by one tick interval before each callback, so the panel sees time
            // move just as its own timer would.
            nowMs += Panel::tickMs;
            panel->timerCallback();
        }
    }

    static juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                                   juce::Point<float> downAt, bool dragged = false, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        // The control is both the event and originating component, and the press time equals the
        // event time.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downAt, now, clicks, dragged);
    }

    static juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

    // A press at `at`, a drag `pixelsUp` upward (none when 0), and the release.
    static void press (Control& c, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        // The left-button flag is added, since controls act only on left-button presses.
        c.mouseDown (event (c, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), at));
    }
    static void drag (Control& c, int pixelsUp, juce::ModifierKeys mods = {})
    {
        // Drags always start from the centre, whatever point the press used; a positive pixelsUp
        // moves towards smaller y.
        const auto start = centreOf (c);
        c.mouseDrag (event (c, start.translated (0.0f, (float) -pixelsUp), mods.withFlags (juce::ModifierKeys::leftButtonModifier),
                            start, true));
    }
    static void release (Control& c, bool dragged, juce::ModifierKeys mods = {})
    {
        const auto start = centreOf (c);
        // Released at the centre without the button flag, since the button is up by then.
        c.mouseUp (event (c, start, mods, start, dragged));
    }
    static void click (Control& c, juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        press (c, at, mods);
        // Press and release at the same point, so no drag is reported.
        c.mouseUp (event (c, at, mods, at));
    }

    double nowMs = 100000.0;
    // Members are destroyed in reverse order, so the panel, which refers to the processor, goes
    // before it.
    MirraProcessor processor;
    GestureRecorder gestures;
    std::unique_ptr<Panel> panel;
};
} // namespace mirra::test
