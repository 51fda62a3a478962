#include "online/EditorLink.h"

namespace tavrin::online
{
EditorLink::EditorLink (UpdateChecker& c) : checker (c)
{
    // A change still on its way goes to the links already listening; this one starts afresh.
    checker.dispatchPendingMessages();
    checker.addChangeListener (this);
}

EditorLink::~EditorLink()
{
    checker.removeChangeListener (this);
}

void EditorLink::opened()
{
    checker.checkIfDue();
}

void EditorLink::checkNow()
{
    manualCheckPending = true;
    checker.checkNow();
}

void EditorLink::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &checker)
        return;

    if (onUpdateStateChanged)
        onUpdateStateChanged();

    const auto manual = std::exchange (manualCheckPending, false);

    // The critical notice counts as shown only when this editor can show it.
    const auto critical = onUpdateAvailable != nullptr && checker.shouldShowCriticalNotice();
    if (! critical)
    {
        if (! manual)
            return;
        const auto state = checker.state.load();
        if (state != UpdateChecker::updateAvailable)
        {
            if (onUpdateStatus)
                onUpdateStatus (updateStatusText (state));
            return;
        }
    }

    if (onUpdateAvailable)
        onUpdateAvailable (checker.getInfo());
}
} // namespace tavrin::online
