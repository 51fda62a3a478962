#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "online/UpdateInfo.h"

// The editor's messages, questions and update notice: modal alert windows that run
// asynchronously and delete themselves when dismissed. Each function returns the window it
// opened (owned by the modal manager), so its opener can keep it in an OpenAlerts.
namespace tavrin
{
// A new alert window without an icon; the caller owns it until it enters its modal state.
// Characters the look's message font cannot draw are left out of the message.
juce::AlertWindow* makeAlert (juce::Component* associated, juce::LookAndFeel* lookAndFeel, const juce::String& title,
                              const juce::String& message);

// Shows the alert, modal and asynchronous. When the user ends it, keysBackTo (when given and
// still shown) takes the keys if the dialog had them, then `done` (when set) gets the result; an
// alert closed by its owner does neither.
juce::AlertWindow* runAlert (juce::AlertWindow* alert, juce::Component* keysBackTo, std::function<void (int result)> done);

// Moves a shown window so that its centre lies on target's centre on the screen. The library
// centres in the window's own scaled units, which misses by a few pixels at larger scales.
void centreOn (juce::Component& window, const juce::Component& target);

juce::AlertWindow* showMessage (juce::Component* associated, juce::LookAndFeel* lookAndFeel, const juce::String& title,
                                const juce::String& message);

// Runs onYes (when set) only when the yes button or Return ends the question.
juce::AlertWindow* askYesNo (juce::Component* associated, juce::LookAndFeel* lookAndFeel, const juce::String& title,
                             const juce::String& message, const juce::String& yesText, const juce::String& noText,
                             std::function<void()> onYes);

// Offers DOWNLOAD only for an update whose link is safe to open; LATER always. onDismissed
// (when set) runs when the user ends the dialog in any way, before a download starts; never
// when the dialog is closed for them.
juce::AlertWindow* showUpdateAlert (juce::Component* associated, juce::LookAndFeel* lookAndFeel,
                                    const tavrin::online::UpdateInfo& info, std::function<void()> onDismissed = {});

// The alerts one owner has open. Closing them (closeAll, or destroying this) deletes every one
// still open without running its action. An owner declares it after the look-and-feel its alerts
// use, so the alerts are gone before the look-and-feel:
//
//     tavrin::MenuLook menuLook;
//     tavrin::OpenAlerts alerts;    // after menuLook: destroyed first
//     ...
//     alerts.add (tavrin::showMessage (this, &menuLook, "MIRRA-46", text));
class OpenAlerts
{
public:
    OpenAlerts() = default;
    ~OpenAlerts();

    // Keeps a safe pointer to the alert and hands it back; null is ignored.
    juce::AlertWindow* add (juce::AlertWindow* alert);
    void closeAll();
    int numOpen() const;

private:
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> alerts;

    JUCE_DECLARE_NON_COPYABLE (OpenAlerts)
};
} // namespace tavrin
