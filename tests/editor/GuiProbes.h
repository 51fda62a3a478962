#pragma once
// Small helpers for the editor's component tests: synthetic mouse events, key lookups and the
// screenshots (the message loop is support/MessagePump.h).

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

// What the screen shows in area (screen coordinates): first, when given, then every other
// visible desktop window of the process that overlaps the area (menus, tooltips), each where it
// lies on the screen.
inline juce::Image desktopShot (juce::Rectangle<int> area, juce::Component* first = nullptr)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    const auto draw = [&] (juce::Component& c)
    {
        const auto at = c.getScreenPosition() - area.getPosition();
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), at.x, at.y);
    };
    if (first != nullptr)
        draw (*first);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* other = desktop.getComponent (i);
            other != first && other->isVisible() && other->getScreenBounds().intersects (area))
            draw (*other);
    return image;
}

// What the window shows, with the menus and tooltips over it.
inline juce::Image windowShot (juce::Component& window) { return desktopShot (window.getScreenBounds(), &window); }

// A visible desktop window of the process other than owner and wider than a tooltip's shadow:
// an open menu.
inline juce::Component* openMenuWindow (const juce::Component& owner)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &owner && c->isVisible() && c->getWidth() > 100
                                                && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            return c;
    return nullptr;
}

inline bool writePng (const juce::Image& image, const juce::String& fileName)
{
    const auto file = screenshotFolder().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace mirra::test::gui
