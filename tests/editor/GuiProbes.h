#pragma once
// Small helpers for the editor's component tests: synthetic mouse events, key lookups and the
// screenshot folder (the message loop is support/MessagePump.h).

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"

namespace mirra::test::gui
{
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, 1, dragged);
}

template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child); typed != nullptr && child->getName() == name)
            return typed;

    return nullptr;
}

// <build dir>/screenshots (tests/CMakeLists.txt names it).
inline juce::File screenshotFolder()
{
    juce::File folder (MIRRA_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder;
}

inline bool writePng (const juce::Image& image, const juce::String& fileName)
{
    const auto file = screenshotFolder().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace mirra::test::gui
