/*
 * Bridges UpdateChecker's change broadcasts to one editor's callbacks. It also carries at most one
 * critical notice claimed from the checker. The notice is announced through onUpdateAvailable and
 * counts as seen only when noticeDismissed arrives with the same version. Otherwise the destructor
 * releases it to the checker.
 */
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
    checker.releaseCriticalNotice (heldNotice);
}

void EditorLink::opened()
{
    announceCriticalNotice();
    checker.checkIfDue();
}

void EditorLink::noticeDismissed (const UpdateInfo& shown)
{
    if (heldNotice.isEmpty() || shown.latest != heldNotice)
        return;

    // heldNotice is emptied, so a second dismissal of the same info does nothing.
    checker.criticalNoticeSeen (std::exchange (heldNotice, {}));
}

bool EditorLink::announceCriticalNotice()
{
    // Claimed only by an editor that can show it.
    if (onUpdateAvailable == nullptr)
        return false;

    const auto notice = checker.claimCriticalNotice();
    if (! notice.has_value())
        return false;

    heldNotice = notice->latest;
    onUpdateAvailable (*notice);
    return true;
}

void EditorLink::checkNow()
{
    // Set before the check starts so the change that reports it finds the flag.
    manualCheckPending = true;
    checker.checkNow();
}

void EditorLink::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &checker)
        return;

    // Runs on every change of the checker, manual or automatic.
    if (onUpdateStateChanged)
        onUpdateStateChanged();

    // The first change after checkNow consumes the flag, whatever state it reports.
    const auto manual = std::exchange (manualCheckPending, false);

    // A critical notice takes precedence; a change not following checkNow ends here.
    if (announceCriticalNotice() || ! manual)
        return;

    const auto state = checker.state.load();
    if (state != UpdateChecker::updateAvailable)
    {
        if (onUpdateStatus)
            onUpdateStatus (updateStatusText (state));
        return;
    }

    if (onUpdateAvailable)
        onUpdateAvailable (checker.getInfo());
}
} // namespace tavrin::online
