#pragma once

#include "online/UpdateChecker.h"
#include "online/UpdateTexts.h"

#include <functional>

namespace tavrin::online
{
// Connects one editor to the update checker: every finished check becomes calls of the
// editor's callbacks. Message thread only.
class EditorLink : public juce::ChangeListener
{
public:
    explicit EditorLink (UpdateChecker& checker = UpdateChecker::instance());
    ~EditorLink() override;

    // At the end of the editor's construction, with the callbacks bound: the automatic check,
    // when it is due, and a critical notice no editor has shown yet (its check may have ended
    // while no editor was open to hear of it).
    void opened();

    // The user dismissed the update dialog for this info. Only then does a critical notice this
    // link announced count as shown; a link that goes first hands it back to the next editor.
    void noticeDismissed (const UpdateInfo& shown);

    // A check the user asked for; its result is answered with a dialog or a status text.
    void checkNow();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::function<void()> onUpdateStateChanged;
    std::function<void (const UpdateInfo&)> onUpdateAvailable;
    std::function<void (const juce::String&)> onUpdateStatus;
    bool manualCheckPending = false;

private:
    bool announceCriticalNotice();

    UpdateChecker& checker;
    juce::String heldNotice; // the critical version this link announced and the user has not dismissed

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};
} // namespace tavrin::online
