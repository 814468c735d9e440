#pragma once

#include "ClapABI.h"
#include "EmbeddedEditor.h"

#include <memory>

/** The processor's editor inside a CLAP host's window (see EmbeddedEditor): the format's GUI
    calls, and JUCE's messages run from the host's timer when it offers timers. */
class ClapEditor final
{
public:
    /** The platform's window API: "x11", "cocoa" or "win32". */
    static const char* const windowApi;

    /** Whether an editor can open with this window API. */
    static bool isApiSupported (const char* api, bool isFloating) noexcept;

    /** Creates the editor; `timers` may be null. Check isValid (a host may refuse its timer). */
    ClapEditor (VornikAudioProcessor&, const ClapHost&, const ClapHostGui*, const ClapHostTimerSupport* timers);
    ~ClapEditor();

    bool isValid() const noexcept { return editor != nullptr && editor->isValid(); }

    bool setScale (double scale) { return editor->setScale (scale); }
    /** The window's size in physical pixels. */
    void getSize (std::uint32_t& width, std::uint32_t& height) const { editor->getSize (width, height); }
    bool setParent (const ClapWindow&);
    bool show() { return editor->show(); }
    bool hide() { return editor->hide(); }

    /** Runs JUCE's pending messages when `id` is this editor's timer. */
    void onTimer (ClapId id);

private:
    const ClapHost& host;
    const ClapHostTimerSupport* timers;
    ClapId timerId = CLAP_INVALID_ID;
    std::unique_ptr<EmbeddedEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (ClapEditor)
};
