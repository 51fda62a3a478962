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

    // At the end of the editor's construction: the automatic check, when it is due.
    void opened();

    // A check the user asked for; its result is answered with a dialog or a status text.
    void checkNow();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::function<void()> onUpdateStateChanged;
    std::function<void (const UpdateInfo&)> onUpdateAvailable;
    std::function<void (const juce::String&)> onUpdateStatus;
    bool manualCheckPending = false;

private:
    UpdateChecker& checker;

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};
} // namespace tavrin::online
