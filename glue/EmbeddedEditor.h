#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#if JUCE_LINUX || JUCE_BSD
namespace juce::detail
{
class HostDrivenEventLoop;
}
#endif

/** The processor's editor inside a window of the host's: an X11 window on Linux, an NSView on
    macOS (where JUCE's messages are the host's main run loop already, and sizes are logical
    points). What the CLAP and LV2 layers show.

    JUCE's message loop normally runs on a thread of its own in a plug-in. When the host drives
    it (a CLAP host's timer, an LV2 host's idle calls), it runs on the host's GUI thread instead,
    from runMessages, so the editor and the host's GUI calls share one thread. Otherwise the loop
    stays on its own thread and each call from the host takes JUCE's message lock, as JUCE's VST3
    wrapper does for a host without a run loop.
*/
class EmbeddedEditor final : private juce::Component, private juce::ComponentListener
{
public:
    EmbeddedEditor (VornikAudioProcessor&, bool hostDrivesMessages);
    ~EmbeddedEditor() override;

    bool isValid() const noexcept { return editor != nullptr; }

    /** The host's scale for the editor (2 for a screen of twice the pixels). */
    bool setScale (double scale);

    /** The window's size in physical pixels (logical points on macOS). */
    void getSize (std::uint32_t& width, std::uint32_t& height) const;

    /** Embeds the editor in the host's window (an X11 Window id, or an NSView*). */
    bool setParent (void* nativeParent);

    /** The editor's own window, once it has a parent: an X11 Window id, or an NSView*. */
    void* nativeWindow() const;

    bool show();
    bool hide();

    /** Runs JUCE's pending messages, when the host drives them. */
    void runMessages();

    /** Runs `f` as a host's call into the editor: on the message thread, or under the message
        lock when the loop has its own thread. */
    template <typename Function> void asHostCall (Function&& f)
    {
        const MessageLock lock { *this };
        f();
    }

    /** Called when the editor's size changes, with its new size as getSize gives it. */
    std::function<void (std::uint32_t width, std::uint32_t height)> onResize;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void paint (juce::Graphics&) override;
    void fitToEditor();
    double platformScale() const;

    struct MessageLock
    {
        explicit MessageLock (const EmbeddedEditor& e)
        {
            if (e.needsMessageLock())
                lock.emplace();
        }
        std::optional<juce::MessageManagerLock> lock;
    };
    bool needsMessageLock() const noexcept;

    VornikAudioProcessor& processor;
#if JUCE_LINUX || JUCE_BSD
    // With a host that drives messages, the loop on the host's thread; made before the editor
    // and gone after it.
    std::unique_ptr<juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>> hostDrivenLoop;
#endif
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedEditor)
};
