#include "ClapEditor.h"

#include <cstring>

namespace
{
// The native handle JUCE's addToDesktop takes for a parent window.
void* nativeParent (const ClapWindow& window) noexcept
{
#if JUCE_MAC || JUCE_WINDOWS
    return window.handle.ptr;
#else
    return (void*) window.handle.x11;
#endif
}

// How often the host runs JUCE's messages while the editor is open: repaints, the meter's timer
// and mouse events wait at most this long.
constexpr std::uint32_t messagePeriodMs = 16;
} // namespace

#if JUCE_MAC
const char* const ClapEditor::windowApi = kClapWindowApiCocoa;
#elif JUCE_WINDOWS
const char* const ClapEditor::windowApi = kClapWindowApiWin32;
#else
const char* const ClapEditor::windowApi = kClapWindowApiX11;
#endif

bool ClapEditor::isApiSupported (const char* api, bool isFloating) noexcept
{
    return api != nullptr && std::strcmp (api, windowApi) == 0 && ! isFloating;
}

ClapEditor::ClapEditor (VornikAudioProcessor& processor, const ClapHost& h, const ClapHostGui* hostGui,
                        const ClapHostTimerSupport* t)
    : host (h),
      timers (t)
{
#if JUCE_LINUX || JUCE_BSD
    if (timers != nullptr && ! timers->register_timer (&host, messagePeriodMs, &timerId))
        return;
#else
    timers = nullptr; // the host's main run loop is JUCE's message loop already
#endif

    editor = std::make_unique<EmbeddedEditor> (processor, timers != nullptr);
    editor->onResize = [this, hostGui] (std::uint32_t width, std::uint32_t height) {
        if (hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (&host, width, height);
    };
}

ClapEditor::~ClapEditor()
{
    editor.reset();
    if (timerId != CLAP_INVALID_ID)
        timers->unregister_timer (&host, timerId);
}

bool ClapEditor::setParent (const ClapWindow& window)
{
    if (window.api == nullptr || std::strcmp (window.api, windowApi) != 0)
        return false;
    return editor->setParent (nativeParent (window));
}

void ClapEditor::onTimer (ClapId id)
{
    if (id == timerId && timerId != CLAP_INVALID_ID)
        editor->runMessages();
}
