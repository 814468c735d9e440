// JUCE's X11 declarations and its plug-in message loop helpers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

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

ClapEditor::ClapEditor (VornikAudioProcessor& p, const ClapHost& h, const ClapHostGui* g, const ClapHostTimerSupport* t)
    : processor (p), host (h), hostGui (g), timers (t)
{
#if JUCE_LINUX || JUCE_BSD
    if (timers != nullptr)
    {
        if (! timers->register_timer (&host, messagePeriodMs, &timerId))
            return;
        hostDrivenLoop = std::make_unique<juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>>();
    }
#else
    timers = nullptr; // the host's main run loop is JUCE's message loop already
#endif

    const MessageLock lock { *this };
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    setOpaque (true);
    addAndMakeVisible (*editor);
    fitToEditor();
    editor->addComponentListener (this);
}

ClapEditor::~ClapEditor()
{
    {
        const MessageLock lock { *this };
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
        removeFromDesktop();
    }

#if JUCE_LINUX || JUCE_BSD
    hostDrivenLoop.reset();
#endif
    if (timerId != CLAP_INVALID_ID)
        timers->unregister_timer (&host, timerId);
}

bool ClapEditor::needsMessageLock() const noexcept
{
#if JUCE_LINUX || JUCE_BSD
    return hostDrivenLoop == nullptr;
#else
    return false;
#endif
}


double ClapEditor::platformScale() const
{
#if JUCE_MAC
    return 1.0; // the host's sizes are logical points there
#endif
    if (auto* peer = getPeer())
        return peer->getPlatformScaleFactor();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

bool ClapEditor::setScale (double scale)
{
#if JUCE_MAC
    juce::ignoreUnused (scale);
    return false; // macOS scales logical points itself
#endif
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    const MessageLock lock { *this };
    // The host's scale is the whole of it: JUCE multiplies the display's own scale in again.
    editor->setScaleFactor ((float) (scale / platformScale()));
    fitToEditor();
    return true;
}

void ClapEditor::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    const MessageLock lock { *this };
    const auto scale = platformScale();
    width = (std::uint32_t) juce::roundToInt (getWidth() * scale);
    height = (std::uint32_t) juce::roundToInt (getHeight() * scale);
}

bool ClapEditor::setParent (const ClapWindow& window)
{
    if (window.api == nullptr || std::strcmp (window.api, windowApi) != 0 || nativeParent (window) == nullptr)
        return false;

    const MessageLock lock { *this };
    setVisible (false);
    removeFromDesktop();
    // As JUCE's own wrappers embed an editor.
    const auto desktopFlags = editor->wantsLayerBackedView() ? 0 : juce::ComponentPeer::windowRequiresSynchronousCoreGraphicsRendering;
    addToDesktop (desktopFlags, nativeParent (window));
    setVisible (true);
    return isOnDesktop();
}

bool ClapEditor::show()
{
    const MessageLock lock { *this };
    setVisible (true);
    return true;
}

bool ClapEditor::hide()
{
    const MessageLock lock { *this };
    setVisible (false);
    return true;
}

void ClapEditor::onTimer (ClapId id)
{
#if JUCE_LINUX || JUCE_BSD
    if (id == timerId && hostDrivenLoop != nullptr)
        (*hostDrivenLoop)->processPendingEvents();
#else
    juce::ignoreUnused (id);
#endif
}

void ClapEditor::fitToEditor()
{
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight());
}

void ClapEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    fitToEditor();
    if (hostGui != nullptr && hostGui->request_resize != nullptr)
    {
        std::uint32_t width = 0, height = 0;
        getSize (width, height);
        hostGui->request_resize (&host, width, height);
    }
}

void ClapEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
