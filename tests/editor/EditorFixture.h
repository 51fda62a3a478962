#pragma once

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

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }

    std::unique_ptr<MirraProcessor> processor;
    std::unique_ptr<MirraEditor> editor;
};
} // namespace mirra::test
