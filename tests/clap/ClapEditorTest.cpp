// The CLAP plug-in's editor in a window of our C host, on an X display (the test runs under
// Xvfb): opened and closed repeatedly, at the host's scale, and clicked as a user clicks it.

#include "ClapTestHost.h"
#include "EditorChildren.h"
#include "TestHelpers.h"

#include "TestHostWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Drives the plug-in's CLAP gui extension against a real X window and checks both what the calls
// answer and what the X server then shows. A test makes an instance with create() and brings up
// its editor with openEditor(). It then runs the host's timers through runUntil() or pumpFor(),
// because the editor's window appears, handles clicks and goes away with a delay. The window, the
// host and the list of instances are shared by the fixture, and TearDown() destroys the listed
// instances before it closes the host.
constexpr auto pluginId = "audio.vornik.fetcompressor";

/** The host's top-level window. */
struct HostWindow
{
    // The result may be null. SetUp() checks it, since a constructor cannot hold a fatal
    // assertion.
    HostWindow()
        : window (test_window_open (1600, 900))
    {}
    ~HostWindow() { test_window_close (window); }

    /** The sizes of the window's children, as the X server has them now. */
    std::vector<std::pair<unsigned, unsigned>> childSizes() const
    {
        unsigned width = 0, height = 0;
        const auto count = test_window_children (window, &width, &height);
        // The helper reports one size, which goes in the first entry, and further children stay {
        // 0, 0 }. Comparing with a one-element list therefore checks the number of children as
        // well as the size. A count of zero or below gives an empty list.
        std::vector<std::pair<unsigned, unsigned>> sizes ((std::size_t) std::max (count, 0));
        if (! sizes.empty())
            sizes[0] = { width, height };
        return sizes;
    }

    TestHostWindow* window;
};

class ClapEditor : public ::testing::Test
{
protected:
    // A fatal failure here skips the test's body, but TearDown() still runs.
    void SetUp() override
    {
        ASSERT_NE (hostWindow.window, nullptr) << "no X display: run under xvfb-run";
        ASSERT_EQ (test_host_open (&host, VORNIK_CLAP_PATH), 0);
    }

    void TearDown() override
    {
        // Instances go before the host that made them is closed. The X error count is read last so
        // that it includes errors caused by destroying them.
        for (auto* plugin : plugins)
            plugin->destroy (plugin);
        test_host_close (&host);
        EXPECT_EQ (test_window_x_errors(), 0);
    }

    // Instances are recorded for TearDown(), so a test must not destroy them itself. Null is
    // returned but not recorded.
    const ClapPlugin* create()
    {
        const auto* plugin = test_host_create (&host, pluginId);
        if (plugin != nullptr)
            plugins.push_back (plugin);
        return plugin;
    }

    static const ClapPluginGui* gui (const ClapPlugin* p)
    {
        return static_cast<const ClapPluginGui*> (test_host_extension (p, kClapExtGui));
    }

    ClapWindow parentWindow() const
    {
        ClapWindow window {};
        // The api string says which member of the handle is in use, so the two are set together.
        window.api = kClapWindowApiX11;
        window.handle.x11 = test_window_id (hostWindow.window);
        return window;
    }

    /** Runs the host's timers for a while, as its main loop would. */
    void pumpFor (const ClapPlugin* p, int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            // The timers run on the calling thread, as the host's main thread. For 300 ms this
            // makes 30 rounds of timers and a 10 ms sleep.
            test_host_run_timers (&host, p, 1);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    /** Runs the host's timers until `done` holds or a few seconds pass. */
    bool runUntil (const ClapPlugin* p, const std::function<bool()>& done)
    {
        // 300 rounds of 10 ms wait for at least 3 seconds before giving up. The condition is
        // tested after the timers, so what they have just done counts at once.
        for (int i = 0; i < 300; ++i)
        {
            test_host_run_timers (&host, p, 1);
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    // The editor must be created first, since the other calls refuse without one. The scale is set
    // before the editor gets its parent and is shown. A failed assertion leaves this helper only,
    // not the test that called it.
    void openEditor (const ClapPlugin* p, double scale)
    {
        ASSERT_TRUE (gui (p)->create (p, kClapWindowApiX11, false));
        ASSERT_TRUE (gui (p)->set_scale (p, scale));
        const auto window = parentWindow();
        ASSERT_TRUE (gui (p)->set_parent (p, &window));
        ASSERT_TRUE (gui (p)->show (p));
    }

    // Declared first and so destroyed last: the window outlives the plug-ins and the host.
    HostWindow hostWindow;
    TestHost host {};
    std::vector<const ClapPlugin*> plugins;
};

//==============================================================================
TEST_F (ClapEditor, offersAnEmbeddedX11Window)
{
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (gui (p)->is_api_supported (p, kClapWindowApiX11, false));
    EXPECT_FALSE (gui (p)->is_api_supported (p, kClapWindowApiX11, true));
    EXPECT_FALSE (gui (p)->is_api_supported (p, kClapWindowApiWayland, false));
    EXPECT_FALSE (gui (p)->is_api_supported (p, nullptr, false));
    // Both results start out as the wrong answer, so a call that returns true without writing them
    // is noticed.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui (p)->get_preferred_api (p, &api, &floating));
    EXPECT_STREQ (api, kClapWindowApiX11);
    EXPECT_FALSE (floating);
    // A refused create must leave no editor behind, which the checks further down depend on.
    EXPECT_FALSE (gui (p)->create (p, kClapWindowApiWayland, false));
    EXPECT_FALSE (gui (p)->can_resize (p));

    // Without an editor, the calls that need one say no.
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui (p)->get_size (p, &width, &height));
    const auto window = parentWindow();
    EXPECT_FALSE (gui (p)->set_parent (p, &window));
    EXPECT_FALSE (gui (p)->show (p));
    // Destroying when no editor exists must do no harm.
    gui (p)->destroy (p);
}

// A host with no timers (Qtractor's scanner offers none) still finds and opens the editor: JUCE
// runs its messages on a thread of its own then.
TEST_F (ClapEditor, opensInAHostWithoutTimers)
{
    const test::EditorGeometry geometry;
    // Set before create(), because the plug-in looks up the timer interface when it is
    // initialised.
    host.offerTimers = false;
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (gui (p)->is_api_supported (p, kClapWindowApiX11, false));

    for (int round = 0; round < 3; ++round)
    {
        openEditor (p, 1.0);
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui (p)->get_size (p, &width, &height));
        EXPECT_EQ (width, (std::uint32_t) geometry.width);
        const std::pair<unsigned, unsigned> expected { width, height };
        // With no host timers to run, the pauses in runUntil() are what give JUCE's own thread
        // time to work.
        EXPECT_TRUE (runUntil (p, [&] { return hostWindow.childSizes() == std::vector { expected }; }));
        gui (p)->destroy (p);
        EXPECT_TRUE (runUntil (p, [&] { return hostWindow.childSizes().empty(); }));
    }
    EXPECT_EQ (host.numTimers, 0);
}

TEST_F (ClapEditor, opensAndClosesRepeatedlyAtTheHostsScale)
{
    const test::EditorGeometry geometry;
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->activate (p, 48000.0, 1, 256));

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Rounds 2, 5, 8 and 11 open at 2.0 and the others at 1.0, so the scale changes in both
        // directions and one left over from the editor before would show.
        const auto scale = round % 3 == 2 ? 2.0 : 1.0;
        openEditor (p, scale);
        EXPECT_FALSE (gui (p)->create (p, kClapWindowApiX11, false)) << "a second editor";

        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui (p)->get_size (p, &width, &height));
        EXPECT_EQ (width, (std::uint32_t) (geometry.width * scale));
        EXPECT_EQ (height, (std::uint32_t) (geometry.height * scale));
        // The size is fixed: set_size takes the current one and refuses another, while adjust_size
        // turns any wish, here width + 33 by 7, back into it.
        EXPECT_TRUE (gui (p)->set_size (p, width, height));
        EXPECT_FALSE (gui (p)->set_size (p, width + 10, height));
        std::uint32_t adjustedWidth = width + 33, adjustedHeight = 7;
        EXPECT_TRUE (gui (p)->adjust_size (p, &adjustedWidth, &adjustedHeight));
        EXPECT_EQ (adjustedWidth, width);
        EXPECT_EQ (adjustedHeight, height);

        const std::pair<unsigned, unsigned> expected { width, height };
        EXPECT_TRUE (runUntil (p, [&] { return hostWindow.childSizes() == std::vector { expected }; }))
            << "the editor's window is not the host window's one child of its size";

        EXPECT_TRUE (gui (p)->hide (p));
        gui (p)->destroy (p);
        EXPECT_TRUE (runUntil (p, [&] { return hostWindow.childSizes().empty(); })) << "the editor's window stayed";
    }

    // All the editor's timers are gone with it.
    for (int i = 0; i < host.numTimers; ++i)
        EXPECT_FALSE (host.timers[i].live);
}

// A click on a ratio button and a drag on a knob reach the host as the format wants them: a
// gesture, the values, the gesture's end, in the next process call, after a flush request.
TEST_F (ClapEditor, aUsersClicksReachTheHostAsGesturesAndValues)
{
    const test::EditorGeometry geometry;
    const auto* p = create();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->activate (p, 48000.0, 1, 256));
    ASSERT_TRUE (p->start_processing (p));
    openEditor (p, 1.0);
    ASSERT_TRUE (runUntil (p, [&] { return hostWindow.childSizes().size() == 1; }));
    pumpFor (p, 300); // let the editor settle (first paint, focus)

    const auto* params = static_cast<const ClapPluginParams*> (test_host_extension (p, kClapExtParams));
    // An unknown name gives the invalid id, which then fails the comparison with the events' ids.
    auto idOf = [&] (const char* name) {
        for (std::uint32_t i = 0; i < params->count (p); ++i)
        {
            ClapParamInfo info {};
            if (params->get_info (p, i, &info) && std::strcmp (info.name, name) == 0)
                return info.id;
        }
        return (ClapId) CLAP_INVALID_ID;
    };

    auto click = [&] (juce::Point<int> at, int dragUp) {
        test_window_move_pointer (hostWindow.window, at.x, at.y);
        test_window_press (hostWindow.window, true);
        pumpFor (p, 200);
        // With dragUp 0 the pointer stays put, which is a plain click. With 60 it makes 12 moves,
        // 1, 6 and so on to 56 pixels up, as y grows downwards in X. Running the timers after each
        // lets the editor follow.
        for (int step = 1; step <= dragUp; step += 5)
        {
            test_window_move_pointer (hostWindow.window, at.x, at.y - step);
            test_host_run_timers (&host, p, 2);
        }
        test_window_press (hostWindow.window, false);
    };

    // Collects what the plug-in sends in process calls until a gesture has ended.
    auto collect = [&] {
        std::vector<ClapEventParamValue> received;
        for (int i = 0; i < 300; ++i)
        {
            test_host_run_timers (&host, p, 1);
            TestEvents in, out;
            test_events_init (&in);
            test_events_init (&out);
            float left[32] {}, right[32] {};
            float* channels[] { left, right };
            test_host_process (p, channels, channels, 2, 32, &in, &out);
            for (std::uint32_t e = 0; e < out.count; ++e)
            {
                ClapEventParamValue event {};
                // Copies as many bytes as the event's header gives. A gesture event is shorter
                // than a value event but has its param_id in the same place, so one type can hold
                // both, the rest staying zero.
                std::memcpy (&event, test_events_get (&out, e), test_events_get (&out, e)->size);
                received.push_back (event);
            }
            // The loop ends when the newest event closes a gesture. If none comes within 300
            // rounds, what has arrived is returned and the caller's checks fail.
            if (! received.empty() && received.back().header.type == CLAP_EVENT_PARAM_GESTURE_END)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return received;
    };

    click (geometry.allButton, 0);
    const auto ratio = collect();
    ASSERT_EQ (ratio.size(), 3u) << "gesture begin, value, gesture end";
    EXPECT_EQ (ratio[0].header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (ratio[1].header.type, CLAP_EVENT_PARAM_VALUE);
    // Step 4 of the ratio is the "All" button.
    EXPECT_EQ (ratio[1].value, 4.0);
    EXPECT_EQ (ratio[2].header.type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& event : ratio)
        EXPECT_EQ (event.param_id, idOf ("Ratio"));
    EXPECT_GE (host.flushRequests, 1);

    click (geometry.inputKnob, 60);
    const auto input = collect();
    ASSERT_GE (input.size(), 3u);
    EXPECT_EQ (input.front().header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (input.back().header.type, CLAP_EVENT_PARAM_GESTURE_END);
    double value = 0.0;
    ASSERT_TRUE (params->get_value (p, idOf ("Input"), &value));
    EXPECT_GT (value, 0.0) << "dragging the knob up raised the input";
    // The last event closes the gesture, so the one before it must hold the final value.
    EXPECT_EQ (input[input.size() - 2].header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (input[input.size() - 2].value, value) << "the last value sent is the parameter's";
    for (const auto& event : input)
        EXPECT_EQ (event.param_id, idOf ("Input"));

    // The editor is closed before TearDown() destroys the plug-in it belongs to.
    gui (p)->destroy (p);
}
} // namespace
