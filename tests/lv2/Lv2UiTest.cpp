// The LV2 plug-in's editor as an LV2 host shows it (the test runs under Xvfb): loaded from the
// built module as a host loads a UI, embedded in a window of ours, run from our idle calls, fed
// port values, and clicked as a user clicks it.

#include "EditorChildren.h"
#include "TestHelpers.h"
#include "TestHostWindow.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Names the plug-in that open() asks the UI for; the port numbers below belong to this stereo one.
constexpr auto stereoUri = VORNIK_LV2_URI;
// With audio on ports 0 to 3, the controls start at 4. The same numbers serve both ways: in
// portEvent() and in the writes and touches the UI sends.
constexpr std::uint32_t ratioPort = 7, inputPort = 4, gainReductionPort = 9; // stereo: 4 audio ports first

/** A host of LV2 UIs: the features it offers, and what the UI asked of it. */
class UiHost : public ::testing::Test
{
protected:
    struct Write
    {
        std::uint32_t port;
        float value;
    };
    struct Touch
    {
        std::uint32_t port;
        bool grabbed;
    };

    void SetUp() override
    {
        ASSERT_NE (window, nullptr) << "no X display: run under xvfb-run";
        module = dlopen (VORNIK_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();
        const auto entry =
            reinterpret_cast<const LV2UI_Descriptor* (*) (std::uint32_t)> (dlsym (module, "lv2ui_descriptor"));
        ASSERT_NE (entry, nullptr);
        descriptor = entry (0);
        ASSERT_NE (descriptor, nullptr);
        EXPECT_STREQ (descriptor->URI, VORNIK_LV2_UI_URI);
        gtkDescriptor = entry (1);
        ASSERT_NE (gtkDescriptor, nullptr);
        EXPECT_STREQ (gtkDescriptor->URI, VORNIK_LV2_GTK3_UI_URI);
        EXPECT_EQ (entry (2), nullptr);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
    }

    void TearDown() override
    {
        // ui is null when nothing was opened, when the UI refused, or when a test has cleaned up
        // itself. Cleanup comes before closing the window because the editor's window is a child
        // of it, and the X errors are read last so that they cover both steps.
        if (ui != nullptr)
            descriptor->cleanup (ui);
        test_window_close (window);
        EXPECT_EQ (test_window_x_errors(), 0);
        // The module stays loaded: JUCE's singletons live until the process ends, as in a host.
    }

    /** The features this test host can offer, by URI; the parent is our window. A URI may carry
        a second value, for a host that lists a feature twice ("ui:parent" with NULL first). */
    std::vector<LV2_Feature> offered (const std::vector<std::string>& wanted)
    {
        options[0] = { LV2_OPTIONS_INSTANCE,  0,           map (LV2_UI__scaleFactor), sizeof (float),
                       map (LV2_ATOM__Float), &scaleOption };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        std::vector<LV2_Feature> list;
        for (const auto& uri : wanted)
        {
            void* data = &unusedFeatureData; // features we do not use carry something of the host's
            if (uri == LV2_UI__parent)
                data = reinterpret_cast<void*> (test_window_id (window));
            else if (uri == nullParent)
                data = nullptr;
            else if (uri == LV2_UI__idleInterface || uri == LV2_UI__noUserResize || uri == LV2_UI__fixedSize)
                data = nullptr; // promises, with no data
            else if (uri == LV2_UI__touch)
                data = &touchFeature;
            else if (uri == LV2_UI__resize)
                data = &resizeFeature;
            else if (uri == LV2_URID__map)
                data = &mapFeature;
            else if (uri == LV2_OPTIONS__options)
                data = options;
            list.push_back ({ uri == nullParent ? LV2_UI__parent : savedUri (uri), data });
        }
        return list;
    }

    /** Instantiates the UI with every feature, or without those named. */
    LV2UI_Handle open (float scale = 1.0f, const std::vector<std::string>& without = {})
    {
        std::vector<std::string> chosen;
        for (const auto* uri : { LV2_UI__parent, LV2_UI__idleInterface, LV2_UI__touch, LV2_UI__resize, LV2_URID__map,
                                 LV2_OPTIONS__options })
            if (std::find (without.begin(), without.end(), uri) == without.end())
                chosen.emplace_back (uri);
        return openWith (chosen, scale);
    }

    /** Instantiates the UI with these features, in this order. */
    LV2UI_Handle openWith (const std::vector<std::string>& chosen, float scale = 1.0f)
    {
        scaleOption = scale;
        featureList = offered (chosen);
        features.clear();
        for (const auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);

        LV2UI_Widget widget = nullptr;
        ui = descriptor->instantiate (descriptor, stereoUri, VORNIK_LV2_DIR, writePort, this, &widget, features.data());
        if (ui != nullptr)
        {
            EXPECT_NE (widget, nullptr);
        }
        return ui;
    }

    const char* savedUri (const std::string& uri)
    {
        for (const auto& u : uris)
            if (u == uri)
                return u.c_str();
        uris.push_back (uri);
        return uris.back().c_str();
    }

    /** One of the host's calls into the UI: an idle call, or for a host that makes none, the gain
        reduction it sends as the plug-in runs. */
    void pump()
    {
        if (hostIdles)
            EXPECT_EQ (idle->idle (ui), 0);
        else
            portEvent (gainReductionPort, 0.0f);
    }

    // The buffer is always one float, whatever format and size claim, so a test can announce a
    // wrong protocol or a short size; a size above sizeof (float) would let the UI read past it.
    void portEvent (std::uint32_t port, float value, std::uint32_t format = 0, std::uint32_t size = sizeof (float))
    {
        descriptor->port_event (ui, port, size, format, &value);
    }

    /** Runs the host's calls into the UI until `done` holds or a few seconds pass. */
    bool idleUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 300; ++i)
        {
            pump();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    void idleFor (int milliseconds)
    {
        idleUntil ([end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds)] {
            return std::chrono::steady_clock::now() >= end;
        });
    }

    void click (juce::Point<int> at, int dragUp)
    {
        test_window_move_pointer (window, at.x, at.y);
        test_window_press (window, true);
        idleFor (200);
        for (int step = 1; step <= dragUp; step += 5)
        {
            test_window_move_pointer (window, at.x, at.y - step);
            pump();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        test_window_press (window, false);
        idleUntil (
            [this] { return ! writes.empty() && (touches.empty() || ! touches.back().grabbed) && ! pendingTouch(); });
    }

    LV2_URID map (const char* uri)
    {
        for (std::size_t i = 0; i < mapped.size(); ++i)
            if (mapped[i] == uri)
                return (LV2_URID) i + 1;
        mapped.emplace_back (uri);
        return (LV2_URID) mapped.size();
    }

    static void writePort (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                           const void* buffer)
    {
        auto& host = *static_cast<UiHost*> (controller);
        EXPECT_EQ (size, sizeof (float));
        EXPECT_EQ (protocol, 0u);
        float value = 0.0f;
        std::memcpy (&value, buffer, sizeof (value));
        host.writes.push_back ({ port, value });
    }

    TestHostWindow* window = test_window_open (1600, 900);
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Descriptor* gtkDescriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;

    /** Whether the last touch begun has not ended yet (the click has not finished arriving). */
    bool pendingTouch() const { return ! touches.empty() && touches.back().grabbed; }

    static constexpr const char* nullParent = "ui:parent, with no data";
    bool hostIdles = true;
    int unusedFeatureData = 0;
    std::vector<LV2_Feature> featureList;
    std::list<std::string> uris; // the features' URIs, kept where their pointers stay put
    std::vector<std::string> mapped;
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                                 return static_cast<UiHost*> (h)->map (uri);
                             } };
    LV2UI_Touch touchFeature { this, [] (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                                  static_cast<UiHost*> (h)->touches.push_back ({ port, grabbed });
                              } };
    LV2UI_Resize resizeFeature { this, [] (LV2UI_Feature_Handle h, int width, int height) {
                                    static_cast<UiHost*> (h)->resizes.emplace_back (width, height);
                                    return 0;
                                } };
    float scaleOption = 1.0f;
    LV2_Options_Option options[2] {};
    std::vector<const LV2_Feature*> features;

    std::vector<Write> writes;
    std::vector<Touch> touches;
    std::vector<std::pair<int, int>> resizes;
};

unsigned childCount (TestHostWindow* window, unsigned& width, unsigned& height)
{
    // A negative result counts as no children; cast directly, -1 would become a huge count.
    return (unsigned) std::max (0, test_window_children (window, &width, &height));
}
} // namespace

//==============================================================================
TEST_F (UiHost, theEditorOpensInTheHostsWindowAtItsScale)
{
    const test::EditorGeometry geometry;
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        resizes.clear();
        ASSERT_NE (open (scale), nullptr);
        unsigned width = 0, height = 0;
        // The child window can exist before it has its real size, so its width is awaited as well.
        ASSERT_TRUE (idleUntil ([&] { return childCount (window, width, height) == 1 && width > 1; }));
        EXPECT_EQ (width, (unsigned) std::lround (geometry.width * scale));
        EXPECT_EQ (height, (unsigned) std::lround (geometry.height * scale));
        ASSERT_FALSE (resizes.empty()) << "the host was told the editor's size";
        EXPECT_EQ (resizes.back(), std::make_pair ((int) width, (int) height));

        descriptor->cleanup (ui);
        // Keeps TearDown from cleaning up the same UI a second time.
        ui = nullptr;
        auto closed = false;
        // idleUntil cannot be used here, since it would call idle on a UI that is gone.
        for (int i = 0; i < 300 && ! closed; ++i, std::this_thread::sleep_for (std::chrono::milliseconds (10)))
            closed = childCount (window, width, height) == 0;
        EXPECT_TRUE (closed) << "the editor's window stays";
    }
}

// Without a window to embed in there is no editor: the host is told so (and may show its own
// controls), nothing crashes. Everything else is optional, idle calls too.
TEST_F (UiHost, aHostWithoutAParentGetsNoEditorAndNeedsNothingElse)
{
    EXPECT_EQ (open (1.0f, { LV2_UI__parent }), nullptr);
    EXPECT_EQ (openWith ({ nullParent, LV2_UI__idleInterface }), nullptr) << "a parent with no window is none";
    ASSERT_NE (
        open (1.0f, { LV2_UI__idleInterface, LV2_UI__touch, LV2_UI__resize, LV2_URID__map, LV2_OPTIONS__options }),
        nullptr)
        << "the other features are optional";

    // The GTK 3 UI in a process without GTK 3 (this test host has none): refused, not a crash.
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ (gtkDescriptor->instantiate (gtkDescriptor, stereoUri, VORNIK_LV2_DIR, writePort, this, &widget,
                                           features.data()),
               nullptr);
}

// The feature lists real hosts pass, as they pass them: the editor becomes a child of the host's
// window at its size, and a click reaches the host as a port write, also from a host that makes
// no idle calls at all (the write comes with its next port event).
TEST_F (UiHost, theEditorEmbedsAndAnswersWithEachHostsFeatures)
{
    const test::EditorGeometry geometry;
    const std::string instanceAccess = "http://lv2plug.in/ns/ext/instance-access",
                      dataAccess = "http://lv2plug.in/ns/ext/data-access";
    const std::string portMap = LV2_UI__portMap, unmap = LV2_URID__unmap, log = "http://lv2plug.in/ns/ext/log#log";
    const struct
    {
        const char* host;
        std::vector<std::string> features;
        bool callsIdle;
    } hosts[] {
        // jalv.gtk3 through suil's X11-in-GTK3 wrapper, which adds the last three.
        { "jalv.gtk3",
          { LV2_URID__map, unmap, log, LV2_OPTIONS__options, instanceAccess, dataAccess, portMap, LV2_UI__touch,
            LV2_UI__parent, LV2_UI__resize, LV2_UI__idleInterface },
          true },
        // Qtractor 0.9.31: no idle feature, yet it asks for the idle interface and calls it.
        { "Qtractor",
          { LV2_UI__parent, LV2_UI__resize, LV2_URID__map, portMap, LV2_UI__touch, instanceAccess, dataAccess },
          true },
        // Audacity 3.2 through suil: its own list first (with ui:parent, which suil fills in).
        { "Audacity",
          { LV2_UI__noUserResize, LV2_UI__fixedSize, LV2_UI__idleInterface, LV2_OPTIONS__options, LV2_URID__map, unmap,
            log, LV2_UI__resize, dataAccess, instanceAccess, LV2_UI__parent },
          true },
        // A host that lists ui:parent with no data ahead of the one it means.
        { "a host with a parent of no data first",
          { nullParent, LV2_UI__parent, LV2_UI__idleInterface, LV2_URID__map },
          true },
        // One that embeds, promises nothing and never calls idle, only sends port events.
        { "a host that makes no idle calls", { LV2_UI__parent, LV2_URID__map }, false },
    };
    for (const auto& h : hosts)
    {
        SCOPED_TRACE (h.host);
        hostIdles = h.callsIdle;
        writes.clear();
        touches.clear();
        ASSERT_NE (openWith (h.features), nullptr);
        unsigned width = 0, height = 0;
        ASSERT_TRUE (idleUntil ([&] { return childCount (window, width, height) == 1 && width > 1; }))
            << "embedded in the host's window";
        EXPECT_EQ (width, (unsigned) geometry.width);
        EXPECT_EQ (height, (unsigned) geometry.height);
        idleFor (300);

        click (geometry.allButton, 0);
        ASSERT_EQ (writes.size(), 1u);
        EXPECT_EQ (writes[0].port, ratioPort);
        EXPECT_EQ (writes[0].value, 4.0f);
        const auto touched = std::find (h.features.begin(), h.features.end(), LV2_UI__touch) != h.features.end();
        EXPECT_EQ (touches.size(), touched ? 2u : 0u);

        descriptor->cleanup (ui);
        ui = nullptr;
        auto closed = false;
        for (int i = 0; i < 300 && ! closed; ++i, std::this_thread::sleep_for (std::chrono::milliseconds (10)))
            closed = childCount (window, width, height) == 0;
        ASSERT_TRUE (closed) << "the editor's window stays";
    }
    hostIdles = true;
}

TEST_F (UiHost, aUsersClicksReachTheHostAsTouchesAndPortWrites)
{
    const test::EditorGeometry geometry;
    ASSERT_NE (open(), nullptr);
    unsigned width = 0, height = 0;
    ASSERT_TRUE (idleUntil ([&] { return childCount (window, width, height) == 1; }));
    idleFor (300); // first paint, focus

    click (geometry.allButton, 0);
    ASSERT_EQ (touches.size(), 2u);
    EXPECT_EQ (touches[0].port, ratioPort);
    EXPECT_TRUE (touches[0].grabbed);
    EXPECT_EQ (touches[1].port, ratioPort);
    EXPECT_FALSE (touches[1].grabbed);
    ASSERT_EQ (writes.size(), 1u);
    EXPECT_EQ (writes[0].port, ratioPort);
    // The port carries the choice's index counted from 0, so the button with index 4 writes 4.
    EXPECT_EQ (writes[0].value, 4.0f) << "All, the fifth choice";

    touches.clear();
    writes.clear();
    click (geometry.inputKnob, 60);
    ASSERT_EQ (touches.size(), 2u);
    EXPECT_EQ (touches.front().port, inputPort);
    EXPECT_TRUE (touches.front().grabbed);
    EXPECT_FALSE (touches.back().grabbed);
    ASSERT_GE (writes.size(), 2u);
    for (std::size_t i = 0; i < writes.size(); ++i)
    {
        EXPECT_EQ (writes[i].port, inputPort);
        if (i > 0)
        {
            EXPECT_GE (writes[i].value, writes[i - 1].value) << "dragging up raises the input";
        }
    }
    // The comparisons above would also accept a run of zeros; this one does not.
    EXPECT_GT (writes.back().value, 0.0f);
}

// The host's port values move the editor (a drag then starts from them) and are never written
// back; the gain reduction output drives the meter; values of no use are ignored.
TEST_F (UiHost, theHostsPortValuesMoveTheEditorAndAreNotSentBack)
{
    const test::EditorGeometry geometry;
    ASSERT_NE (open(), nullptr);
    unsigned width = 0, height = 0;
    ASSERT_TRUE (idleUntil ([&] { return childCount (window, width, height) == 1; }));

    portEvent (inputPort, 20.0f);
    portEvent (ratioPort, 2.0f);
    portEvent (gainReductionPort, 12.0f);
    portEvent (inputPort, std::numeric_limits<float>::quiet_NaN());
    portEvent (inputPort, 35.0f, 1);    // not the float protocol
    portEvent (inputPort, 35.0f, 0, 2); // not a float's size
    portEvent (99, 1.0f);
    idleFor (300);
    EXPECT_TRUE (writes.empty()) << writes.size() << " values went back to the host";
    EXPECT_TRUE (touches.empty());

    click (geometry.inputKnob, 10);
    ASSERT_FALSE (writes.empty());
    EXPECT_GE (writes.front().value, 20.0f) << "the drag started from the host's value";
    EXPECT_LT (writes.front().value, 30.0f);
}
