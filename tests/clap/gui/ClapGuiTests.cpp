// The editor through clap.gui, as a host drives it: embedded into an X11 window of the test's
// own, shown, resized, hidden and destroyed, many times over.
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // after gtest: its macros collide with gtest's names

#include <chrono>
#include <cstring>
#include <thread>

namespace mirra::test
{
namespace
{
    // A top-level window that stands in for the host's editor frame.
    class HostWindow
    {
    public:
        // Tries up to five times to open the default display, sleeping 200 ms after each failure.
        // If every attempt fails, display stays null and no window is made, so each test asserts
        // on display before it uses the frame.
        HostWindow()
        {
            // A loaded Xvfb can be slow to take a new client.
            for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt)
                if ((display = XOpenDisplay (nullptr)) == nullptr)
                    std::this_thread::sleep_for (std::chrono::milliseconds (200));
            if (display == nullptr)
                return;
            // Draws a 1200 by 500 window at the origin with no border. It is mapped and synced
            // before the constructor returns, so the server already knows the window when the
            // editor is parented into it.
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 500, 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, False);
        }

        // Only a constructor that got a display created a window, so there is nothing to free
        // without one.
        ~HostWindow()
        {
            if (display == nullptr)
                return;
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }

        // Counts the direct children of the frame window, or returns -1 when XQueryTree fails. The
        // sync first sends this client's queued requests and waits for the server. Only the count
        // is kept, and the child list is freed at once. This needs a display that is not null.
        int childCount() const
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XSync (display, False);
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return -1;
            if (children != nullptr)
                XFree (children);
            return (int) count;
        }

        Display* display = nullptr;
        ::Window window = 0;
    };

    // Returns null when the plug-in does not offer clap.gui. Most tests assert on that, but the
    // last test dereferences the result directly.
    const clap_plugin_gui_t* guiOf (const Instance& instance)
    {
        return static_cast<const clap_plugin_gui_t*> (instance.plugin->get_extension (instance.plugin, CLAP_EXT_GUI));
    }

    // create, set_parent into the frame, show: the host's steps to open the editor.
    bool open (const clap_plugin_gui_t& gui, const clap_plugin_t* plugin, const HostWindow& frame)
    {
        // The && chain stops at the first step that fails. A false result can therefore leave an
        // editor created but not parented or shown.
        clap_window_t parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = frame.window;
        return gui.create (plugin, CLAP_WINDOW_API_X11, false) && gui.set_parent (plugin, &parent) && gui.show (plugin);
    }

    // Five rounds of the host's main-thread duties, 2 ms apart, give the editor's timers and
    // requested callbacks a chance to run before the window tree is inspected.
    void pump (TestHost& host, const clap_plugin_t* plugin)
    {
        for (int i = 0; i < 5; ++i)
        {
            host.runMainThread (plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
} // namespace

TEST (ClapGui, OffersEmbeddedX11Only)
{
    TestHost host;
    Instance instance (host);
    const auto* gui = guiOf (instance);
    ASSERT_NE (gui, nullptr);

    struct Row
    {
        const char* api;
        bool floating;
        bool supported;
    };
    // Each row gives an api, a floating flag and the expected answer. The empty string and null
    // rows check that odd api names are refused. The failure message names the row, writing "null"
    // for a null api.
    for (const auto& row : { Row { CLAP_WINDOW_API_X11, false, true }, Row { CLAP_WINDOW_API_X11, true, false },
                             Row { CLAP_WINDOW_API_WAYLAND, false, false }, Row { CLAP_WINDOW_API_WIN32, false, false },
                             Row { "", false, false }, Row { nullptr, false, false } })
        EXPECT_EQ (gui->is_api_supported (instance.plugin, row.api, row.floating), row.supported)
            << (row.api != nullptr ? row.api : "null") << (row.floating ? " floating" : "");

    const char* api = nullptr;
    // Starts as true so the test can see the plug-in write false, rather than pass on an untouched
    // value.
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (instance.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    // Nothing answers before create, and a refused api creates nothing.
    uint32_t w = 0, h = 0;
    EXPECT_FALSE (gui->get_size (instance.plugin, &w, &h));
    EXPECT_FALSE (gui->show (instance.plugin));
    // A floating X11 editor is refused at create, so get_size afterwards must still fail.
    EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->get_size (instance.plugin, &w, &h));
    gui->destroy (instance.plugin); // harmless without an editor

    ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false)) << "one editor per instance";
    // The refusal is checked while an editor exists, not only before create.
    EXPECT_FALSE (gui->set_scale (instance.plugin, 2.0)) << "X11 sizes are physical pixels";
    gui->destroy (instance.plugin);
}

TEST (ClapGui, EmbedShowResizeHideDestroyCycles)
{
    HostWindow frame;
    ASSERT_NE (frame.display, nullptr) << "needs an X server (the tests run under Xvfb)";

    TestHost host;
    Instance instance (host);
    const auto* gui = guiOf (instance);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (instance.activate (48000.0, 512));

    // Twenty full open/close cycles on one active instance. SCOPED_TRACE tags each failure with
    // its cycle number.
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        ASSERT_TRUE (open (*gui, instance.plugin, frame));
        EXPECT_FALSE (gui->set_scale (instance.plugin, 1.5));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (instance.plugin, &width, &height));
        EXPECT_GT (width, 0u);
        EXPECT_GT (height, 0u);
        pump (host, instance.plugin);
        EXPECT_EQ (frame.childCount(), 1) << "the editor's window sits inside the host's";

        // 317 and 101 are added so the request is unlikely to already be a valid size. Adjusting
        // the result a second time must return it unchanged, meaning adjust_size reaches a fixed
        // point.
        if (gui->can_resize (instance.plugin))
        {
            // What adjust_size gives is a size the editor takes as it is.
            uint32_t w = width + 317, h = height + 101;
            ASSERT_TRUE (gui->adjust_size (instance.plugin, &w, &h));
            uint32_t again = w, againH = h;
            ASSERT_TRUE (gui->adjust_size (instance.plugin, &again, &againH));
            EXPECT_EQ (again, w);
            EXPECT_EQ (againH, h);

            clap_gui_resize_hints_t hints {};
            // The aspect check allows an error of width term plus height term. With hints of 16:9,
            // w * 9 and h * 16 may differ by up to 25.
            if (gui->get_resize_hints (instance.plugin, &hints) && hints.preserve_aspect_ratio)
                EXPECT_NEAR ((double) w * hints.aspect_ratio_height, (double) h * hints.aspect_ratio_width,
                             (double) (hints.aspect_ratio_width + hints.aspect_ratio_height));

            ASSERT_TRUE (gui->set_size (instance.plugin, w, h));
            pump (host, instance.plugin);
            uint32_t gotW = 0, gotH = 0;
            ASSERT_TRUE (gui->get_size (instance.plugin, &gotW, &gotH));
            EXPECT_EQ (gotW, w);
            EXPECT_EQ (gotH, h);
            // The test holds that a set_size from the host, followed by pumping, must not come
            // back as a request_resize.
            EXPECT_TRUE (host.resizeRequests.empty()) << "a size the host set is not asked for again";
        }

        ASSERT_TRUE (gui->hide (instance.plugin));
        pump (host, instance.plugin);
        // The editor is shown again so that destroy runs on a visible editor.
        ASSERT_TRUE (gui->show (instance.plugin));
        gui->destroy (instance.plugin);
        pump (host, instance.plugin);
        // Pumping before the count lets the removal of the editor's window reach the server.
        EXPECT_EQ (frame.childCount(), 0) << "the editor's window is gone with the editor";
        EXPECT_FALSE (gui->get_size (instance.plugin, &width, &height));
    }

    // Audio keeps running with an editor open and after it closed.
    std::vector<float> l (512, 0.25f), r (512, -0.25f), outL (512), outR (512);
    InputEvents in;
    OutputEvents out;
    // Processing happens after all the cycles on the same instance, which stayed active
    // throughout.
    EXPECT_EQ (instance.process (l.data(), r.data(), outL.data(), outR.data(), 512, in, out), CLAP_PROCESS_CONTINUE);
}

TEST (ClapGui, InstanceDestroyedWithItsEditorOpen)
{
    HostWindow frame;
    ASSERT_NE (frame.display, nullptr);
    TestHost host;
    {
        // The editor is left open on purpose. The count is taken only after the scope ends, when
        // Instance's destructor has deactivated and destroyed the plug-in.
        Instance instance (host);
        ASSERT_TRUE (open (*guiOf (instance), instance.plugin, frame));
        pump (host, instance.plugin);
        // No destroy from this host: the plug-in takes its editor down with itself.
    }
    EXPECT_EQ (frame.childCount(), 0);
}
} // namespace mirra::test
