#pragma once
// Small helpers for the editor's component tests: synthetic mouse events, key lookups and the
// screenshots (the message loop is support/MessagePump.h).

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

namespace mirra::test::gui
{
// A juce::String from UTF-8 bytes written in the source.
inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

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

using mirra::test::screenshotFolder;

// What the screen shows in area (screen coordinates): first, when given, then every other
// visible desktop window of the process that overlaps the area (menus, tooltips), each where it
// lies on the screen and at the size it has there (a menu or dialog takes the scale of the
// component it belongs to).
inline juce::Image desktopShot (juce::Rectangle<int> area, juce::Component* first = nullptr)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    const auto draw = [&] (juce::Component& c)
    {
        const auto at = c.getScreenPosition() - area.getPosition();
        const auto scale = c.getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, scale), at.x, at.y);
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
