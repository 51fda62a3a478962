#pragma once

#include "core/MidiLearnMap.h"
#include "editor/PanelModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class MirraProcessor;

namespace sarvik::ui
{
// The photographed front panel: filmstrip frames that follow the parameters, the VU needle, the
// cell LED, MIDI-learn marks and the value pop-up. Every spot the mouse can work is a Control.
class MirraPanel : public juce::Component,
                   public juce::Timer
{
public:
    class Control;

    // Milliseconds from a monotonic counter; the high-resolution counter unless a test gives one.
    using Clock = std::function<double()>;

    static constexpr int tickMs = 16;

    MirraPanel (MirraProcessor& processor, std::function<juce::String (const juce::String& paramID)> tipProvider,
                Clock clock = {});
    ~MirraPanel() override;

    std::function<void (const juce::String& paramID)> onControlMenu;
    // Told of each value editor once it is shown and has been given the keys.
    std::function<void (juce::Component& valueEditor)> onValueEditorShown;

    void setMidiState (const juce::String& learningParamId, std::vector<sarvik::MidiLearnMap::Binding> bindings);
    void showValueEditor (const juce::String& paramID);

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;
    // A click anywhere on the panel closes an open value editor: an embedded window may never
    // give that editor the focus it would lose.
    void mouseDown (const juce::MouseEvent& e) override;

    const std::vector<std::unique_ptr<Control>>& getControls() const { return controls; }
    Control* controlFor (const juce::String& paramID) const;
    juce::TextEditor* getValueEditor() const { return valueEditor.get(); }
    const std::map<juce::String, juce::Image>& getImageCache() const { return imageCache; }
    const panelModel::PanelGeometry& getGeometry() const { return geometry; }
    float getNeedlePosition() const { return needlePosition; }
    const juce::String& getLearningParamId() const { return learningParamId; }
    const std::vector<sarvik::MidiLearnMap::Binding>& getBindings() const { return bindings; }
    float getLedLevel() const { return ledLevel; }
    double nowMs() const { return clock(); }

    // Areas of the value pop-up of each control that shows one (the control dragged or just
    // wheeled), in panel coordinates.
    juce::Rectangle<int> popupArea (const Control& control) const;

    // Sees every area the panel asks to repaint (for measuring what an open panel costs).
    void setRepaintObserver (std::function<void (juce::Rectangle<int>)> observer) { repaintObserver = std::move (observer); }

private:
    friend class Control;

    struct PopupText
    {
        juce::String name, value;
        float nameWidth = 0.0f, valueWidth = 0.0f;
    };

    void addControl (const juce::String& paramID, int kind, const juce::String& partName,
                     juce::Rectangle<float> bounds, int fixedIndex);
    void repaintArea (juce::Rectangle<int> area);
    void repaintAll() { repaintArea (getLocalBounds()); }
    // Closes the value editor that asked, once the event that closed it has finished.
    void closeValueEditor (juce::TextEditor* which);
    void commitValueEditor (juce::TextEditor* which, juce::RangedAudioParameter* parameter);
    bool isBypassed() const;
    float bypassRaw() const;
    bool showsPopup (const Control& control) const;
    PopupText popupText (const Control& control) const;
    juce::Rectangle<float> popupBounds (const Control& control, const PopupText& text) const;
    juce::Rectangle<int> needleArea (float positionDb) const;
    juce::Rectangle<int> ledArea() const;
    juce::Rectangle<int> ringArea (const Control& control) const;
    void planRepaints();

    void drawFrame (juce::Graphics& g, const juce::String& part, int frame, bool use2x);
    void drawNeedle (juce::Graphics& g);
    void drawLed (juce::Graphics& g);
    void drawMidiMarks (juce::Graphics& g);
    void drawPopup (juce::Graphics& g, const Control& control);

    std::map<juce::String, juce::Image> imageCache;
    MirraProcessor& processor;
    const Clock clock;
    const panelModel::PanelGeometry geometry;
    std::vector<std::unique_ptr<Control>> controls;
    std::unique_ptr<juce::TextEditor> valueEditor;
    juce::String learningParamId;
    std::vector<sarvik::MidiLearnMap::Binding> bindings;
    float needlePosition = 0.0f;
    float needleVelocity = 0.0f;
    float ledLevel = 0.0f;
    double lastTickSeconds = 0.0;
    int tickCount = 0;

    // What the screen shows, so a tick repaints only what changed since.
    std::vector<float> shownValues;
    float shownBypass = 0.0f;
    juce::Point<float> shownTip;
    float shownNeedlePosition = 0.0f;
    float shownLed = 0.0f;
    std::vector<juce::Rectangle<int>> shownPopups;
    juce::Rectangle<int> shownRing;

    const juce::Font badgeFont, popupNameFont, popupValueFont;
    std::function<void (juce::Rectangle<int>)> repaintObserver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirraPanel)
};

class MirraPanel::Control : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    enum Kind
    {
        knob = 0,
        rotarySwitch = 1,
        toggle = 2,
        switchLabel = 3,
        bank = 4
    };

    Control (MirraPanel& panel, juce::RangedAudioParameter* parameter, int kind, juce::String partName, int fixedIndex);
    // Ends a gesture left open by a press that never saw its release.
    ~Control() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;
    juce::String getTooltip() override;

    juce::RangedAudioParameter* getParameter() const { return parameter; }
    int getKind() const { return kind; }
    const juce::String& getPartName() const { return partName; }
    int getFixedIndex() const { return fixedIndex; }
    const std::vector<juce::Rectangle<float>>& getButtons() const { return buttons; }
    bool isDragging() const { return dragging; }
    bool hasOpenGesture() const { return gestureActive; }

private:
    friend class MirraPanel;

    int choiceCount() const;
    int currentIndex() const;
    void setIndex (int i);
    void setValue (float normalised);
    void beginGesture();
    void endGesture();

    MirraPanel& panel;
    juce::RangedAudioParameter* const parameter;
    const int kind;
    const juce::String partName;
    const int fixedIndex;
    std::vector<juce::Rectangle<float>> buttons;
    bool gestureActive = false;
    bool dragging = false;
    bool switchMoved = false;
    float dragStartValue = 0.0f;
    double lastWheelMs = -1.0e9;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
};
} // namespace sarvik::ui
