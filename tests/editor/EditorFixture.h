#pragma once

#include "browser/PresetMetaPlate.h"
#include "core/MirraProcessor.h"
#include "core/ParameterLayout.h"
#include "core/Settings.h"
#include "editor/MirraEditor.h"
#include "editor/GuiProbes.h"

#include <gtest/gtest.h>

#include <memory>

namespace mirra::test
{
// A processor with its editor. Update checks are off in the test's settings, so opening an
// editor never reaches the network.
struct EditorFixture : ::testing::Test
{
    EditorFixture()
    {
        tavrin::settings::file()->setValue (tavrin::settings::keys::checkForUpdates, false);
        processor = std::make_unique<MirraProcessor>();
    }

    ~EditorFixture() override
    {
        editor.reset();
        mirra::test::pumpMessagesFor (20);
    }

    MirraEditor& open()
    {
        editor.reset (dynamic_cast<MirraEditor*> (processor->createEditor()));
        return *editor;
    }

    // The editor as a window on the desktop, with the keyboard focus once the X server gives it.
    MirraEditor& openOnDesktop()
    {
        auto& e = open();
        e.setTopLeftPosition (0, 0);
        e.addToDesktop (0);
        e.setVisible (true);
        e.toFront (true);
        mirra::test::pumpMessagesUntil ([&e] { auto* peer = e.getPeer(); return peer != nullptr && peer->isFocused(); }, 2000);
        return e;
    }

    // The preset plate open over the editor's view (one that is closing does not count).
    tavrin::PresetMetaPlate* openPlate() const
    {
        for (auto* child : editor->getView().getChildren())
            if (auto* plate = dynamic_cast<tavrin::PresetMetaPlate*> (child); plate != nullptr && ! plate->closing)
                return plate;
        return nullptr;
    }

    // Binds the controller the way a user does: learn, then the controller moves (which also
    // moves the parameter to the controller's value).
    void bindController (const juce::String& paramID, int cc, int value = 64)
    {
        auto& map = processor->platform.getMidiLearn();
        map.startLearn (paramID);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, value), 0);
        map.processMidi (midi);
        map.applyPending();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }

    void setParameter (const char* id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    // The one alert on the screen, checked and answered; fails when there is none or more.
    void answerOnlyAlert (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                          const juce::String& press)
    {
        const auto alerts = mirra::test::gui::openAlerts();
        ASSERT_EQ (alerts.size(), 1);
        juce::Component::SafePointer<juce::AlertWindow> alert (alerts.getFirst());
        EXPECT_EQ (alert->getName(), title);
        EXPECT_EQ (mirra::test::gui::alertMessage (*alert), message);
        EXPECT_EQ (mirra::test::gui::buttonTexts (*alert), buttons);
        EXPECT_TRUE (mirra::test::gui::pressAlertButton (*alert, press));
        EXPECT_TRUE (mirra::test::pumpMessagesUntil ([&] { return alert == nullptr; }, 2000));
        mirra::test::pumpMessagesFor (20); // the answer's action runs
    }

    void expectMessage (const juce::String& text) { answerOnlyAlert ("MIRRA-46", text, { "OK" }, "OK"); }

    std::unique_ptr<MirraProcessor> processor;
    std::unique_ptr<MirraEditor> editor;
};
} // namespace mirra::test
