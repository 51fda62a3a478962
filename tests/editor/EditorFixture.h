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

    std::unique_ptr<MirraProcessor> processor;
    std::unique_ptr<MirraEditor> editor;
};
} // namespace mirra::test
