/*
 * Builds, shows and tracks the editor's alert windows. makeAlert creates a window whose message is
 * filtered for the look's font, and the show functions add their buttons. runAlert then enters an
 * asynchronous modal state whose callback returns the keys and calls the caller's action, but only
 * if the window still exists. OpenAlerts keeps safe pointers to the alerts it is given, so its
 * owner can delete every one still open. centreOn moves a shown window using screen coordinates.
 */
#include "editor/Alerts.h"

#include "core/SystemOpener.h"
#include "editor/Fonts.h"
#include "online/UpdateTexts.h"

#include <algorithm>

namespace tavrin
{
namespace
{
const juce::KeyPress returnKey { juce::KeyPress::returnKey };
const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };

} // namespace

juce::AlertWindow* runAlert (juce::AlertWindow* alert, juce::Component* keysBackTo, std::function<void (int result)> done)
{
    // The final true lets the modal manager delete the window after its callback, so no caller
    // deletes a dismissed alert itself.
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [self = juce::Component::SafePointer<juce::AlertWindow> (alert),
                                 back = juce::Component::SafePointer<juce::Component> (keysBackTo), done = std::move (done)] (int result)
                                {
                                    if (self == nullptr)
                                        return;
                                    // The keys the dialog had go back: the window manager need
                                    // not give them to the window beneath.
                                    if (auto* peer = self->getPeer(); peer != nullptr && peer->isFocused() && back != nullptr && back->isShowing())
                                        back->grabKeyboardFocus();
                                    if (done)
                                        done (result);
                                }),
                            true);
    return alert;
}

juce::AlertWindow* makeAlert (juce::Component* associated, juce::LookAndFeel* lookAndFeel, const juce::String& title,
                              const juce::String& message)
{
    // Without a look-and-feel, the default one supplies the message font, and the window keeps its
    // own look.
    auto& look = lookAndFeel != nullptr ? *lookAndFeel : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* alertLook = dynamic_cast<juce::AlertWindow::LookAndFeelMethods*> (&look);
    // A look without alert-window methods leaves the message unfiltered.
    const auto shown = alertLook != nullptr ? fonts::drawableText (alertLook->getAlertWindowMessageFont(), message) : message;
    auto* alert = new juce::AlertWindow (title, shown, juce::MessageBoxIconType::NoIcon, associated);

    if (lookAndFeel != nullptr)
        alert->setLookAndFeel (lookAndFeel);

    return alert;
}

void centreOn (juce::Component& window, const juce::Component& target)
{
    // Both centres are taken on the screen first.
    const auto want = target.localPointToGlobal (target.getLocalBounds().toFloat().getCentre());
    const auto now = window.localPointToGlobal (window.getLocalBounds().toFloat().getCentre());
    // Both points in the window's own units, where its position is set.
    const auto shift = window.getLocalPoint (nullptr, want) - window.getLocalPoint (nullptr, now);
    // At a window scale of 1.5, a 30-pixel screen gap converts to a shift of 20 window units.
    window.setTopLeftPosition (window.getPosition() + shift.roundToInt());
}

juce::AlertWindow* showMessage (juce::Component* associated, juce::LookAndFeel* lookAndFeel, const juce::String& title,
                                const juce::String& message)
{
    auto* alert = makeAlert (associated, lookAndFeel, title, message);
    // A single button, result 0, answers both Return and Escape, and no action follows it.
    alert->addButton ("OK", 0, returnKey, escapeKey);
    return runAlert (alert, associated, {});
}

juce::AlertWindow* askYesNo (juce::Component* associated, juce::LookAndFeel* lookAndFeel, const juce::String& title,
                             const juce::String& message, const juce::String& yesText, const juce::String& noText,
                             std::function<void()> onYes)
{
    auto* alert = makeAlert (associated, lookAndFeel, title, message);
    // Return gives result 1 through the yes button; Escape gives 0 through the no button.
    alert->addButton (yesText, 1, returnKey);
    alert->addButton (noText, 0, escapeKey);

    return runAlert (alert, associated, [onYes = std::move (onYes)] (int result)
    {
        if (result == 1 && onYes)
            onYes();
    });
}

juce::AlertWindow* showUpdateAlert (juce::Component* associated, juce::LookAndFeel* lookAndFeel,
                                    const tavrin::online::UpdateInfo& info, std::function<void()> onDismissed)
{
    auto* alert = makeAlert (associated, lookAndFeel, online::updateAvailableTitle(), online::updateAvailableText (info));

    // Both fixed now: the dialog never opens a link it did not offer.
    const bool usable = info.hasDownloadLink();
    // A copy, because info is a reference that the dialog may outlive.
    const auto link = info.download;

    if (usable)
        alert->addButton ("DOWNLOAD", 1, returnKey);

    // LATER, result 0, answers Escape and is offered even when DOWNLOAD is not.
    alert->addButton ("LATER", 0, escapeKey);

    return runAlert (alert, associated, [usable, link, onDismissed = std::move (onDismissed)] (int result)
    {
        // Runs before openLink, so the dismissal is recorded even when the browser does not start.
        if (onDismissed)
            onDismissed();
        if (result == 1 && usable)
            openLink (link); // checks the link again; a failure to start the browser is ignored
    });
}

OpenAlerts::~OpenAlerts() { closeAll(); }

juce::AlertWindow* OpenAlerts::add (juce::AlertWindow* alert)
{
    // Pointers to alerts already dismissed and deleted are pruned on each add, so the vector holds
    // only live alerts and those ended since the last add.
    alerts.erase (std::remove_if (alerts.begin(), alerts.end(), [] (const auto& a) { return a == nullptr; }), alerts.end());

    if (alert != nullptr)
        alerts.emplace_back (alert);

    return alert;
}

void OpenAlerts::closeAll()
{
    auto open = std::move (alerts);
    // A moved-from vector need not be empty; clear makes it so, and a second closeAll then finds
    // nothing.
    alerts.clear();

    for (auto& alert : open)
        delete alert.getComponent(); // the modal manager drops it; its callback sees it gone
}

int OpenAlerts::numOpen() const
{
    // Counts only live pointers, since dead ones are pruned only on add: an alert dismissed since
    // then is not counted.
    return (int) std::count_if (alerts.begin(), alerts.end(), [] (const auto& a) { return a != nullptr; });
}
} // namespace tavrin
