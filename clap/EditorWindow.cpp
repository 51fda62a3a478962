/*
 * Embeds the processor's JUCE editor in a host-given X11 window for CLAP's gui extension. create
 * builds the editor, setParent embeds it, show and hide toggle it, and destroy (also run by the
 * destructor) takes it down. Sizing runs both ways: host sizes go through adjustSize and setSize,
 * while resizes the editor makes itself are offered to the host through request_resize and undone
 * if refused. acceptedWidth and acceptedHeight keep the last size both sides agreed on.
 * settingHostSize marks resizes made here, so the component listener ignores them.
 */
#include "clap/EditorWindow.h"

#include <cstring>
#include <numeric>

namespace tavrin::clap
{
EditorWindow::EditorWindow (juce::AudioProcessor& p, const clap_host_t& h) : processor (p), host (h)
{
    if (h.get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui_t*> (h.get_extension (&h, CLAP_EXT_GUI));
}

EditorWindow::~EditorWindow() { destroy(); }

bool EditorWindow::isApiSupported (const char* api, bool isFloating)
{
    // Only embedded X11 windows are accepted; floating windows are refused.
    return ! isFloating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0;
}

bool EditorWindow::create (const char* api, bool isFloating)
{
    // Only one editor at a time.
    if (editor != nullptr || ! isApiSupported (api, isFloating) || ! processor.hasEditor())
        return false;
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    editor->setOpaque (true);
    editor->addComponentListener (this);
    // The editor's initial size is the first agreed size.
    acceptedWidth = editor->getWidth();
    acceptedHeight = editor->getHeight();
    return true;
}

void EditorWindow::destroy()
{
    if (editor == nullptr)
        return;
    editor->removeComponentListener (this);
    editor->setVisible (false);
    editor->removeFromDesktop();
    // The processor is told before the editor is deleted.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

bool EditorWindow::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = (uint32_t) juce::jmax (0, editor->getWidth());
    height = (uint32_t) juce::jmax (0, editor->getHeight());
    return true;
}

bool EditorWindow::canResize() const { return editor != nullptr && editor->isResizable(); }

bool EditorWindow::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (! canResize())
        return false;
    hints = {};
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    if (const auto* c = editor->getConstrainer(); c != nullptr && c->getFixedAspectRatio() > 0.0)
    {
        // The smallest size has the exact ratio in whole pixels (750 x 255 gives 50:17).
        const int w = juce::jmax (1, c->getMinimumWidth()), h = juce::jmax (1, c->getMinimumHeight());
        const int d = std::gcd (w, h);
        hints.preserve_aspect_ratio = true;
        hints.aspect_ratio_width = (uint32_t) (w / d);
        hints.aspect_ratio_height = (uint32_t) (h / d);
    }
    return true;
}

bool EditorWindow::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (! canResize())
        return false;
    // Sizes are capped at 32768, which keeps the int casts in range.
    constexpr uint32_t largest = 1u << 15;
    juce::Rectangle<int> bounds (0, 0, (int) juce::jmin (width, largest), (int) juce::jmin (height, largest));
    // The width leads and the height follows from it: a size adjust_size gave comes back unchanged,
    // whatever size the editor has now (with both edges free, the constrainer picks the edge that
    // moved more, and its rounding can then walk by a pixel).
    if (auto* c = editor->getConstrainer())
        c->checkBounds (bounds, editor->getLocalBounds(), { 0, 0, (int) largest, (int) largest }, false, false, false, true);
    width = (uint32_t) juce::jmax (0, bounds.getWidth());
    height = (uint32_t) juce::jmax (0, bounds.getHeight());
    return true;
}

bool EditorWindow::setSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;
    // A host that rounds the aspect ratio its own way may be a pixel off what adjust_size gave.
    constexpr uint32_t slack = 2;
    auto w = width, h = height;
    if (canResize())
        adjustSize (w, h);
    else
        w = (uint32_t) editor->getWidth(), h = (uint32_t) editor->getHeight();
    const auto near = [] (uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= slack; };
    // A host asking 1001 x 340 where the adjusted size is 1000 x 340 is accepted at its own size;
    // three pixels off is refused.
    if (! near (w, width) || ! near (h, height))
        return false;
    // Marks this resize as the host's, so componentMovedOrResized does not send it back.
    const juce::ScopedValueSetter<bool> fromHost (settingHostSize, true);
    acceptedWidth = (int) width;
    acceptedHeight = (int) height;
    editor->setSize ((int) width, (int) height);
    return true;
}

bool EditorWindow::setParent (const clap_window_t& window)
{
    if (editor == nullptr || window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0 || window.x11 == 0)
        return false;
    editor->addToDesktop (0, reinterpret_cast<void*> (window.x11));
    // Embedding counts as done only if JUCE created a native peer.
    return editor->getPeer() != nullptr;
}

bool EditorWindow::show()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (true);
    return true;
}

bool EditorWindow::hide()
{
    if (editor == nullptr)
        return false;
    editor->setVisible (false);
    return true;
}

void EditorWindow::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Moves, resizes made here, and other components are ignored.
    if (! wasResized || settingHostSize || &c != editor.get())
        return;
    const int w = editor->getWidth(), h = editor->getHeight();
    if (w == acceptedWidth && h == acceptedHeight)
        return;
    // A granted request makes the new size the agreed one.
    if (hostGui != nullptr && hostGui->request_resize != nullptr && hostGui->request_resize (&host, (uint32_t) w, (uint32_t) h))
    {
        acceptedWidth = w;
        acceptedHeight = h;
        return;
    }
    // Refused: the editor keeps the size the host's window has.
    const juce::ScopedValueSetter<bool> fromHost (settingHostSize, true);
    editor->setSize (acceptedWidth, acceptedHeight);
}
} // namespace tavrin::clap
