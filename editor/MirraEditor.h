#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Alerts.h"
#include "editor/FocusLayers.h"
#include "editor/Glass.h"
#include "editor/LookAndFeel.h"
#include "editor/MirraPanel.h"
#include "editor/ResizerUnderLayers.h"
#include "editor/TopBar.h"
#include "online/EditorLink.h"

#include <functional>
#include <memory>

class MirraProcessor;

namespace tavrin
{
class PresetBrowser;
class AboutCard;

// The window scale for a requested one: clamped to 0.75..2 (1 when not above 0) and, when
// fitToScreen, lowered to the largest step that leaves the screen margins free, never below 1.
// available is the display's work area; empty means no display is known.
float fitScale (float requested, bool fitToScreen, juce::Rectangle<int> available);
} // namespace tavrin

class MirraEditor : public juce::AudioProcessorEditor,
                    public juce::ChangeListener,
                    public juce::Timer
{
public:
    struct Layout
    {
        static constexpr int designWidth = 1000, designHeight = 340, topBarHeight = 40;
        static constexpr float minScale = 0.75f, maxScale = 2.0f;
        static constexpr float scaleSteps[] { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };
        static constexpr double aspect = 1000.0 / 340.0;
        static constexpr int timerMs = 33, topBarEveryTicks = 8, tooltipDelayMs = 700;
    };

    class View : public juce::Component
    {
    public:
        View() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    };

    explicit MirraEditor (MirraProcessor& processor);
    ~MirraEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    void applyLayout();
    void setScale (float scale, bool fitToScreen);
    void setUiSize (float scale);
    void refreshTopBar();
    void refreshMidiLearn();
    void setTooltipsEnabled (bool on);

    juce::PopupMenu buildControlMenu (const juce::String& paramID);
    void showControlMenu (const juce::String& paramID);
    void showMessage (const juce::String& text);

    // The one overlay slot: the preset browser or the about card.
    void openOverlay (std::unique_ptr<juce::Component> content, juce::Point<int> size, float margin);
    void closeOverlay();
    // Runs action later on the message thread, only if this editor still exists then.
    void closeLater (std::function<void (MirraEditor&)> action);
    void showPresetBrowser (bool show);
    void showAbout (bool = true);

    // Preset actions.
    void showSaveAs();
    void saveAsWith (const juce::String& name, const juce::String& category, const juce::StringArray& tags,
                     const juce::String& description, bool replace);
    void showEditMeta (const juce::String& name);
    void quickSave();
    void statusBadgeClicked();
    void loadPresetFile();
    void savePresetFile();
    void copySettingsForSibling();

    // What the file choosers do with the file the user picked (an empty File when cancelled).
    void loadChosenFile (const juce::File& file);
    void saveChosenFile (const juce::File& file);
    // Where both choosers start: the user presets folder when it exists, else Documents.
    static juce::File presetChooserStart();
    // The save chooser's first suggestion: the preset name made safe as a file name in start.
    static juce::File suggestedPresetFile (const juce::File& start, const juce::String& presetName);

    juce::PopupMenu buildMainMenu();
    void showMainMenu();
    juce::String parameterName (const juce::String& paramID) const;
    // A unit serial other than the matched pair: 2..9999.
    static int anotherUnitSerial (juce::Random& random);

    float getUiScale() const { return uiScale; }
    tavrin::TopBar& getTopBar() { return topBar; }
    sarvik::ui::MirraPanel& getPanel() { return panel; }
    View& getView() { return view; }
    juce::TooltipWindow* getTooltipWindow() const { return tooltipWindow.get(); }
    juce::TooltipWindow* getMenuTooltipWindow() const { return menuTooltipWindow.get(); }
    tavrin::online::EditorLink& getLink() { return link; }
    int numOpenAlerts() const { return alerts.numOpen(); }
    tavrin::GlassOverlay* getOverlay() const { return overlay.get(); }
    tavrin::PresetBrowser* getBrowser() const { return browser; }
    tavrin::AboutCard* getAboutCard() const { return aboutCard; }
    bool hasPendingCheckReply() const { return static_cast<bool> (pendingCheckReply); }
    juce::FileChooser* getFileChooser() const { return fileChooser.get(); }
    juce::ResizableCornerComponent* getResizer() const { return resizableCorner.get(); }

private:
    // One host gesture that moves the parameter to a normalised value.
    static std::function<void()> changeTo (juce::RangedAudioParameter& parameter, float normalised);
    void openMenu (juce::PopupMenu menu, juce::PopupMenu::Options options);
    void copySlot();
    void openUpdateAlert();
    void openUpdateAlert (const tavrin::online::UpdateInfo& info);
    void menuClosed();
    void launchChooser (const juce::String& title, const juce::File& start, int chooserFlags,
                        void (MirraEditor::*handler) (const juce::File&));

    MirraProcessor& processor;
    tavrin::MenuLook menuLook;
    tavrin::TooltipLook tooltipLook;
    tavrin::OpenAlerts alerts; // after menuLook: every alert goes before its look-and-feel
    tavrin::FocusLayers focusLayers { *this };
    tavrin::online::EditorLink link;
    View view;
    tavrin::TopBar topBar { "MIRRA-46" };
    sarvik::ui::MirraPanel panel;
    juce::Viewport viewport;
    std::unique_ptr<tavrin::GlassOverlay> overlay;
    tavrin::PresetBrowser* browser = nullptr;
    tavrin::AboutCard* aboutCard = nullptr;
    std::function<void (const juce::String&)> pendingCheckReply;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    // Menus are windows of their own, which a tooltip window with a parent never serves.
    std::unique_ptr<juce::TooltipWindow> menuTooltipWindow;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<tavrin::ResizerUnderLayers> resizerUnderLayers;
    float uiScale = 1.0f;
    bool inLayout = false;
    bool scaleFixPosted = false;
    bool menuOpen = false;
    int tick = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirraEditor)
};
