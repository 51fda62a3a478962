/*
 * Implements the editor's overlays, preset save and edit plates, preset file choosers, update
 * notice and sibling copy. One overlay at a time hangs over the view: opening one closes any other
 * and clears browser, aboutCard and a pending update-check reply. Callbacks from overlays, plates,
 * alerts and choosers hold a SafePointer or go through act, so they do nothing once the editor is
 * gone. Close requests are deferred with closeLater, so an overlay is not destroyed inside its own
 * callback. A save result decides between refreshing the browser, asking to replace, reopening the
 * save plate and showing a message.
 */
#include "editor/MirraEditor.h"

#include "browser/AboutCard.h"
#include "browser/AboutInfo.h"
#include "browser/PresetBrowser.h"
#include "browser/PresetCallbacks.h"
#include "browser/PresetMetaPlate.h"
#include "core/MirraProcessor.h"
#include "core/PresetFiles.h"
#include "core/SafeFiles.h"
#include "core/Settings.h"
#include "core/Snapshot.h"
#include "editor/EditorAct.h"
#include "online/UpdateChecker.h"
#include "online/UpdateTexts.h"

using sarvik::ui::act;

namespace
{
// A content size in design units, plus the margin kept free around it when it is fitted to the
// view.
struct OverlaySize
{
    int width, height;
    float margin;
};

constexpr OverlaySize browserSize { 1526, 528, 8.0f };
constexpr OverlaySize aboutSize { 960, 420, 24.0f };
constexpr float plateScale = 10.0f / 9.0f;
#if JUCE_LINUX
// JUCE's own dialog: the "native" one here runs zenity or kdialog and changes the host
// process's working directory.
constexpr bool useNativeChooser = false;
#else
constexpr bool useNativeChooser = true;
#endif
// An overlay's content is never drawn larger than this.
constexpr float maxOverlayScale = 6.0f / 7.0f;

const char* const notWritableText = "The preset could not be saved: the presets folder is not writable.";
const char* const badNameText = "Please give the preset a name a file can have.";
const char* const notAPresetText = "This is not a MIRRA-46 preset file.";
const char* const fileNotWrittenText = "The preset file could not be written.";
// Suggested when sanitising the current preset name leaves no usable file name.
const char* const fallbackPresetName = "My preset";

// The plate offers "User" first, then the preset categories; tag parsing and the known tags come
// from the sarvik functions.
tavrin::PresetMetaPlate::Options plateOptions()
{
    tavrin::PresetMetaPlate::Options options;
    options.categories.add ("User");
    options.categories.addArray (sarvik::presetCategories());
    options.parseTags = [] (const juce::String& text) { return sarvik::parsePresetTags (text); };
    options.knownTags = sarvik::factoryTags();
    return options;
}

// A single wildcard pattern for the preset extension, used by both the load and the save chooser.
juce::String presetFileFilter() { return juce::String ("*") + sarvik::presetFileExtension; }

} // namespace

// Overlays ------------------------------------------------------------------------------------

void MirraEditor::openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> size, float margin)
{
    // The previous overlay, browser or about card goes first, so at most one overlay exists at a
    // time.
    closeOverlay();

    // The content takes the keys when it wants them (the browser); else the overlay, for its Escape.
    auto* keys = content != nullptr && content->getWantsKeyboardFocus() ? content.get() : nullptr;
    // The content is moved into the overlay; browser and aboutCard only point into it.
    overlay = std::make_unique<tavrin::GlassOverlay> (view, std::move (content), size, nullptr);
    // Bound to this very overlay: a request that arrives after another overlay replaced it
    // closes nothing. The keys then go back to what is beneath (focusLayers).
    overlay->onClose = [this, asking = juce::Component::SafePointer<tavrin::GlassOverlay> (overlay.get())]
    {
        // Deferred, so the overlay that asked is never deleted while its own onClose is still
        // running.
        closeLater ([asking] (MirraEditor& e)
        {
            if (asking != nullptr && asking.getComponent() == e.overlay.get())
                e.closeOverlay();
        });
    };
    view.addAndMakeVisible (*overlay);

    const auto w = (float) Layout::designWidth, h = (float) Layout::designHeight;
    // Fits the content and its margin into the design area, capped at 6/7. With a design of 1200
    // by 800, the browser gets min(1192 / 1526, 792 / 528, 0.857), about 0.781.
    const auto e = juce::jmin ((w - margin) / (float) size.x, (h - margin) / (float) size.y, maxOverlayScale);
    // The unscaled bounds are the design size divided by e, so once scaled by e the overlay covers
    // exactly the whole view.
    overlay->setBounds (0, 0, juce::roundToInt (w / e), juce::roundToInt (h / e));
    overlay->setTransform (juce::AffineTransform::scale (e));
    overlay->toFront (false);
    // The browser takes the keys when it wants them; otherwise the overlay does.
    focusLayers.open (*overlay, keys != nullptr ? *keys : *overlay);
}

void MirraEditor::closeOverlay()
{
    // Any update-check reply stored by the about card is dropped along with it.
    pendingCheckReply = {};
    // Cleared before the overlay that owns their content is destroyed, so neither is left pointing
    // at deleted content.
    browser = nullptr;
    aboutCard = nullptr;
    if (overlay != nullptr)
    {
        view.removeChildComponent (overlay.get());
        overlay.reset();
    }
}

void MirraEditor::closeLater (std::function<void (MirraEditor&)> action)
{
    juce::MessageManager::callAsync (act (*this, std::move (action)));
}

void MirraEditor::showPresetBrowser (bool show)
{
    if (! show)
    {
        // Hiding the browser when it is not open leaves any other overlay, such as the about card,
        // in place.
        if (browser != nullptr)
            closeOverlay();
        return;
    }
    // A second show while the browser is open does nothing.
    if (browser != nullptr)
        return;

    auto callbacks = sarvik::ui::presetCallbacks (processor);
    auto& platform = processor.platform;
    // A failed load is not reported: the list shows what is there.
    callbacks.loadItem = [&platform] (const tavrin::PresetBrowser::Item& item)
    {
        if (item.isUser)
            platform.loadUserPreset (item.name);
        else
            platform.loadFactoryPresetByName (item.name);
    };
    callbacks.saveAs = act (*this, [] (MirraEditor& e) { e.showSaveAs(); });
    // Opens the edit plate for the item's name, unless the editor is gone.
    callbacks.editMeta = [safe = juce::Component::SafePointer<MirraEditor> (this)] (const tavrin::PresetBrowser::Item& item)
    {
        if (auto* e = safe.getComponent())
            e->showEditMeta (item.name);
    };
    // Filled once the browser exists: its close request closes only that browser.
    auto asking = std::make_shared<juce::Component::SafePointer<tavrin::PresetBrowser>>();
    // The shared holder lets this callback, built before the browser exists, compare against the
    // browser once it is set below.
    callbacks.close = [this, asking]
    {
        closeLater ([asking] (MirraEditor& e)
        {
            // A close from a browser that was already replaced or closed finds a different or null
            // pointer and closes nothing.
            if (e.browser != nullptr && e.browser == asking->getComponent())
                e.closeOverlay();
        });
    };
    // The keep-open choice is read from and written to the settings on each call, falling back to
    // its default.
    callbacks.getKeepOpen = []
    {
        return tavrin::settings::flag (tavrin::settings::keys::presetKeepOpen, tavrin::settings::defaults::presetKeepOpen);
    };
    callbacks.setKeepOpen = [] (bool keepOpen)
    {
        tavrin::settings::setFlag (tavrin::settings::keys::presetKeepOpen, keepOpen);
    };

    auto content = std::make_unique<tavrin::PresetBrowser> (std::move (callbacks));
    auto* shown = content.get();
    *asking = shown;
    openOverlay (std::move (content), { browserSize.width, browserSize.height }, browserSize.margin);
    // Set only after openOverlay, whose closeOverlay would otherwise clear it.
    browser = shown;
}

void MirraEditor::showAbout (bool)
{
    // Only one about card at a time; the flag argument is not used.
    if (aboutCard != nullptr)
        return;

    auto info = sarvik::ui::aboutInfo();
    info.checkForUpdates = [safe = juce::Component::SafePointer<MirraEditor> (this)] (std::function<void (const juce::String&)> reply)
    {
        if (auto* e = safe.getComponent())
        {
            // Stored so closeOverlay can drop it if the card closes before the check answers.
            e->pendingCheckReply = std::move (reply);
            e->link.checkNow();
        }
    };

    auto content = std::make_unique<tavrin::AboutCard> (std::move (info));
    auto* shown = content.get();
    openOverlay (std::move (content), { aboutSize.width, aboutSize.height }, aboutSize.margin);
    // As with the browser, set after openOverlay has run its closeOverlay.
    aboutCard = shown;
}

// Saving --------------------------------------------------------------------------------------

void MirraEditor::showSaveAs()
{
    // The current preset's name and metadata prefill the plate.
    const auto record = processor.platform.makePresetFile();
    const tavrin::PresetMetaPlate::Values values { record.name, record.meta.category, record.meta.tags, record.meta.description };

    auto* plate = tavrin::PresetMetaPlate::open (view, "Save preset", true, values, plateOptions(),
                                   [safe = juce::Component::SafePointer<MirraEditor> (this)] (const tavrin::PresetMetaPlate::Values& v)
                                   {
                                       if (auto* e = safe.getComponent())
                                           e->saveAsWith (v.name, v.category, v.tags, v.description, false);
                                       // Always ok, whatever saveAsWith does: it reports its own
                                       // failures through alerts and messages.
                                       return juce::Result::ok();
                                   },
                                   plateScale);
    // The plate's initial box takes the keys.
    focusLayers.open (*plate, plate->initialBox());
}

void MirraEditor::saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                              const juce::String& description, bool replace)
{
    const sarvik::PresetMeta meta { category, tags, description };
    // The first call passes replace false. An existing name asks the question, and REPLACE calls
    // again with true, so the question comes at most once per save.
    switch (processor.platform.saveUserPreset (name, meta, replace))
    {
        case sarvik::saveOk:
            if (browser != nullptr)
                browser->refresh();
            break;

        case sarvik::saveExists:
            // act drops the answer if the editor is gone by the time REPLACE is pressed.
            alerts.add (tavrin::askYesNo (this, &menuLook, "Save preset",
                                          "A preset named \"" + sarvik::sanitisePresetName (name) + "\" exists. Replace it?",
                                          "REPLACE", "CANCEL",
                                          act (*this, [name, category, tags, description] (MirraEditor& e)
                                               { e.saveAsWith (name, category, tags, description, true); })));
            break;

        // A bad name only shows a message here; quickSave instead reopens the save plate.
        case sarvik::saveBadName: showMessage (badNameText); break;
        case sarvik::saveFailed: showMessage (notWritableText); break;
        // Any other result passes silently.
        default: break;
    }
}

void MirraEditor::showEditMeta (const juce::String& name)
{
    // When the file cannot be read as a preset, no plate opens.
    const auto record = sarvik::readPresetFile (sarvik::userPresetFile (name));
    if (! record)
        return;

    const tavrin::PresetMetaPlate::Values values { name, record->meta.category, record->meta.tags, record->meta.description };
    auto* plate = tavrin::PresetMetaPlate::open (view, "Edit preset", false, values, plateOptions(),
                                   [safe = juce::Component::SafePointer<MirraEditor> (this), name] (const tavrin::PresetMetaPlate::Values& v)
                                   {
                                       auto* e = safe.getComponent();
                                       if (e == nullptr)
                                           return juce::Result::ok();

                                       // The plate renames nothing: the name it returns is not used.
                                       const bool written = e->processor.platform.editUserPresetMeta (
                                           name, { v.category, v.tags, v.description });
                                       // The browser is refreshed whether or not the write
                                       // succeeded.
                                       if (e->browser != nullptr)
                                           e->browser->refresh();
                                       // The plate stays open with the message, so the edit is not lost.
                                       return written ? juce::Result::ok() : juce::Result::fail (notWritableText);
                                   },
                                   plateScale);
    focusLayers.open (*plate, plate->initialBox());
}

void MirraEditor::quickSave()
{
    // A bad name falls back to the full save plate, where a name can be given.
    switch (processor.platform.saveCurrentUserPreset())
    {
        case sarvik::saveOk:
            if (browser != nullptr)
                browser->refresh();
            break;
        case sarvik::saveBadName: showSaveAs(); break;
        case sarvik::saveFailed: showMessage (notWritableText); break;
        default: break;
    }
}

void MirraEditor::statusBadgeClicked()
{
    // Any other status (none today) is only information.
    if (! tavrin::online::badgeKind (topBar.getStatus()))
        return;
    openUpdateAlert();
}

void MirraEditor::openUpdateAlert()
{
    // Shows whatever info the update checker holds at the moment of the click.
    openUpdateAlert (tavrin::online::UpdateChecker::instance().getInfo());
}

void MirraEditor::openUpdateAlert (const tavrin::online::UpdateInfo& info)
{
    // The user's answer tells the link the notice was seen; closed with this editor, it was not.
    alerts.add (tavrin::showUpdateAlert (this, &menuLook, info,
                                         [safe = juce::Component::SafePointer<MirraEditor> (this), info]
                                         {
                                             // Does nothing when the editor is gone, so the link
                                             // is not told the notice was seen.
                                             if (auto* e = safe.getComponent())
                                                 e->link.noticeDismissed (info);
                                         }));
}

// Preset files --------------------------------------------------------------------------------

juce::File MirraEditor::presetChooserStart()
{
    const auto folder = sarvik::userPresetFolder();
    // An empty path or a missing folder falls back to the user's documents folder.
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        return folder;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File MirraEditor::suggestedPresetFile (const juce::File& start, const juce::String& presetName)
{
    // A name read from a preset file may hold separators or ".."; the suggestion stays in start.
    auto name = sarvik::sanitisePresetName (presetName);
    // When sanitising leaves no usable file name, the fixed fallback name is suggested instead.
    if (! sarvik::isUsablePresetFileName (name))
        name = fallbackPresetName;
    // Not getChildFile: it takes a name beginning with "~" for a home folder.
    return tavrin::files::childFile (start, name + sarvik::presetFileExtension);
}

void MirraEditor::launchChooser (const juce::String& title, const juce::File& start, int chooserFlags,
                                 void (MirraEditor::*handler) (const juce::File&))
{
    // Kept in a member because an async chooser must stay alive until it answers; a new launch
    // destroys any previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (title, start, presetFileFilter(), useNativeChooser);
    fileChooser->launchAsync (chooserFlags, [safe = juce::Component::SafePointer<MirraEditor> (this), handler] (const juce::FileChooser& chooser)
    {
        // The result goes to the given member handler, and only while the editor exists.
        if (auto* e = safe.getComponent())
            (e->*handler) (chooser.getResult());
    });
}

void MirraEditor::loadPresetFile()
{
    launchChooser ("Load preset file", presetChooserStart(),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, &MirraEditor::loadChosenFile);
}

void MirraEditor::savePresetFile()
{
    launchChooser ("Save preset file", suggestedPresetFile (presetChooserStart(), processor.platform.currentPresetName()),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   &MirraEditor::saveChosenFile);
}

void MirraEditor::loadChosenFile (const juce::File& file)
{
    // A cancelled chooser yields the default File, which does nothing.
    if (file == juce::File())
        return;
    // Files over the preset size limit are refused before they are parsed.
    if (! processor.platform.loadPresetFile (file))
        showMessage (notAPresetText);
}

void MirraEditor::saveChosenFile (const juce::File& file)
{
    if (file == juce::File())
        return;

    // A typed name keeps every character and gains the extension ("Vocal v1.2" stays whole).
    const auto target = file.hasFileExtension (sarvik::presetFileExtension)
                            ? file
                            : tavrin::files::childFile (file.getParentDirectory(), file.getFileName() + sarvik::presetFileExtension);

    // A lambda, so the write can run at once or later, through act, from the replace question.
    const auto write = [target] (MirraEditor& e)
    {
        if (! e.processor.platform.savePresetFile (target))
            e.showMessage (fileNotWrittenText);
        // The browser is refreshed even after a failed write.
        if (e.browser != nullptr)
            e.browser->refresh();
    };

    // The dialog asked only about the name as typed.
    if (target != file && target.exists())
    {
        // For example, typing "Vocal" targets "Vocal" with the extension added. If that file
        // exists, REPLACE writes it and CANCEL writes nothing.
        alerts.add (tavrin::askYesNo (this, &menuLook, "Save preset file",
                                      "A file named \"" + target.getFileName() + "\" exists. Replace it?", "REPLACE", "CANCEL",
                                      act (*this, write)));
        return;
    }
    // Reached when the extension was typed, or when nothing exists under the extended name.
    write (*this);
}

// Sharing -------------------------------------------------------------------------------------

void MirraEditor::copySettingsForSibling()
{
    const auto snapshot = processor.siblingSnapshot();
    // The snapshot is written to the shared file, and the message reflects whether that worked.
    const bool written = tavrin::writeSnapshot (snapshot, tavrin::sharedClipboardFile());

    auto message = juce::String (juce::CharPointer_UTF8 ("Copied for SARVIK-58. In SARVIK: \xe2\x98\xb0 Paste from MIRRA."));
    // The tone note is added only when the snapshot's tone is not flat.
    if (! sarvik::isToneFlat (snapshot))
        message << " The tone is carried from SARVIK 1.1 on.";
    // A failed write is reported inside the same message, not as a separate alert.
    if (! written)
        message << " (The shared file could not be written; the clipboard has it.)";
    showMessage (message);
}
