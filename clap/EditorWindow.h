#pragma once

#include <clap/ext/gui.h>
#include <clap/host.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tavrin::clap
{
// The processor's editor inside a window of the host (clap.gui, the "x11" API, embedded only).
// X11 works in physical pixels, so the host's scale is refused; a HiDPI host reaches the editor
// through its own size. Sizes the editor picks itself go to the host through request_resize.
// [main-thread] throughout.
class EditorWindow : private juce::ComponentListener
{
public:
    EditorWindow (juce::AudioProcessor& processor, const clap_host_t& host);
    ~EditorWindow() override;

    static bool isApiSupported (const char* api, bool isFloating);

    bool create (const char* api, bool isFloating);
    void destroy();
    bool getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& window);
    bool show();
    bool hide();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::AudioProcessor& processor;
    const clap_host_t& host;
    const clap_host_gui_t* hostGui = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool settingHostSize = false;
    int acceptedWidth = 0, acceptedHeight = 0;
};
} // namespace tavrin::clap
