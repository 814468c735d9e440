#pragma once

#include "ClapABI.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce::detail
{
class HostDrivenEventLoop;
}

/** The processor's editor inside a CLAP host's X11 window.

    JUCE's message loop normally runs on a thread of its own in a plug-in. While an editor is
    open it runs on the host's main thread instead, driven by a host timer, so the editor and
    the host's GUI calls share one thread, as the format requires. This is what JUCE's LV2
    wrapper does with the host's idle calls.
*/
class ClapEditor final : private juce::Component,
                         private juce::ComponentListener
{
public:
    /** Whether an editor can open with this window API for a host with these interfaces. */
    static bool isApiSupported (const char* api, bool isFloating, const ClapHostTimerSupport*) noexcept;

    /** Creates the editor; check isValid (the host may refuse the timer). */
    ClapEditor (VornikAudioProcessor&, const ClapHost&, const ClapHostGui*, const ClapHostTimerSupport&);
    ~ClapEditor() override;

    bool isValid() const noexcept { return timerId != CLAP_INVALID_ID && editor != nullptr; }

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

    VornikAudioProcessor& processor;
    const ClapHost& host;
    const ClapHostGui* hostGui;
    const ClapHostTimerSupport& timers;
    // Before the editor: the loop must be in place while the editor is made and destroyed.
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> eventLoop;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ClapId timerId = CLAP_INVALID_ID;

    JUCE_DECLARE_NON_COPYABLE (ClapEditor)
};
