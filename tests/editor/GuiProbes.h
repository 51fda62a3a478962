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

// What the window shows, with every desktop window of the process that overlaps it (menus,
// tooltips, alerts) drawn over it where it lies on the screen.
inline juce::Image windowShot (juce::Component& window)
{
    auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    juce::Graphics g (image);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* other = desktop.getComponent (i);
        if (other == &window || ! other->isVisible() || ! other->getScreenBounds().intersects (window.getScreenBounds()))
            continue;
        const auto at = other->getScreenPosition() - window.getScreenPosition();
        g.drawImageAt (other->createComponentSnapshot (other->getLocalBounds(), true, 1.0f), at.x, at.y);
    }
    return image;
}

// The newest desktop window of that type, or null.
template <typename WindowType>
WindowType* findDesktopWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            return window;
    return nullptr;
}

// A component of that type anywhere below the parent, or null.
template <typename ComponentType>
ComponentType* findDescendant (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;
        if (auto* below = findDescendant<ComponentType> (*child))
            return below;
    }
    return nullptr;
}

// Alert windows -------------------------------------------------------------------------------

inline juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// The alert windows on the desktop, oldest first.
inline juce::Array<juce::AlertWindow*> openAlerts()
{
    juce::Array<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alerts.add (alert);
    return alerts;
}

// The text below the title (the window only gives it away in its accessible description).
inline juce::String alertMessage (juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

// Presses the button as a click would; the alert closes once the message loop runs.
inline bool pressAlertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
        {
            button->triggerClick();
            return true;
        }
    return false;
}
} // namespace mirra::test::gui
