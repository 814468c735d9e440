#pragma once

#include "ClapABI.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
namespace juce::detail
{
class HostDrivenEventLoop;
}
#endif

/** The processor's editor inside a CLAP host's window: X11 on Linux, an NSView on macOS (where
    JUCE's messages are the host's main run loop already, and sizes are logical points).

    JUCE's message loop normally runs on a thread of its own in a plug-in. While an editor is
    open in a host with timers, it runs on the host's main thread instead, driven by a timer, so
    the editor and the host's GUI calls share one thread, as the format prefers (JUCE's LV2
    wrapper does the same with the host's idle calls). A host without timers still gets the
    editor: the loop stays on its own thread and each host call takes JUCE's message lock, as
    JUCE's VST3 wrapper does for a host without a run loop.
*/
class ClapEditor final : private juce::Component,
                         private juce::ComponentListener
{
public:
    /** The platform's window API: "x11", "cocoa" or "win32". */
    static const char* const windowApi;

    /** Whether an editor can open with this window API. */
    static bool isApiSupported (const char* api, bool isFloating) noexcept;

    /** Creates the editor; `timers` may be null. Check isValid (a host may refuse its timer). */
    ClapEditor (VornikAudioProcessor&, const ClapHost&, const ClapHostGui*, const ClapHostTimerSupport* timers);
    ~ClapEditor() override;

    bool isValid() const noexcept { return editor != nullptr && (timers == nullptr || timerId != CLAP_INVALID_ID); }

    bool setScale (double scale);
    /** The window's size in physical pixels. */
    void getSize (std::uint32_t& width, std::uint32_t& height) const;
    bool setParent (const ClapWindow&);
    bool show();
    bool hide();

    /** Runs JUCE's pending messages when `id` is this editor's timer. */
    void onTimer (ClapId id);

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void paint (juce::Graphics&) override;
    void fitToEditor();
    double platformScale() const;

    /** Without the host's timers: JUCE's message lock, held while a host call touches the editor. */
    struct MessageLock
    {
        explicit MessageLock (const ClapEditor& e)
        {
            if (e.needsMessageLock())
                lock.emplace();
        }
        std::optional<juce::MessageManagerLock> lock;
    };
    bool needsMessageLock() const noexcept;

    VornikAudioProcessor& processor;
    const ClapHost& host;
    const ClapHostGui* hostGui;
    const ClapHostTimerSupport* timers;
#if JUCE_LINUX || JUCE_BSD
    // With the host's timers, the loop on the host's thread; made before the editor and gone
    // after it.
    std::unique_ptr<juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>> hostDrivenLoop;
#endif
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ClapId timerId = CLAP_INVALID_ID;

    JUCE_DECLARE_NON_COPYABLE (ClapEditor)
};
