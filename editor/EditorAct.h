#pragma once

#include "editor/MirraEditor.h"

#include <functional>

namespace sarvik::ui
{
// Wraps an editor action so that it runs only while that editor still exists: menus, alerts
// and choosers may answer after their editor has gone.
inline std::function<void()> act (MirraEditor& editor, std::function<void (MirraEditor&)> action)
{
    return [safe = juce::Component::SafePointer<MirraEditor> (&editor), action = std::move (action)]
    {
        if (auto* e = safe.getComponent())
            action (*e);
    };
}
} // namespace sarvik::ui
