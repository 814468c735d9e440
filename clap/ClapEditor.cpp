// JUCE's X11 declarations and its plug-in message loop helpers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include "ClapEditor.h"

#include <cstring>

namespace
{
// How often the host runs JUCE's messages while the editor is open: repaints, the meter's timer
// and mouse events wait at most this long.
constexpr std::uint32_t messagePeriodMs = 16;
} // namespace

bool ClapEditor::isApiSupported (const char* api, bool isFloating, const ClapHostTimerSupport* timers) noexcept
{
    return api != nullptr && std::strcmp (api, kClapWindowApiX11) == 0 && ! isFloating
        && timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr;
}

ClapEditor::ClapEditor (VornikAudioProcessor& p, const ClapHost& h, const ClapHostGui* g, const ClapHostTimerSupport& t)
    : processor (p), host (h), hostGui (g), timers (t)
{
    if (! timers.register_timer (&host, messagePeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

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
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    removeFromDesktop();

    if (timerId != CLAP_INVALID_ID)
        timers.unregister_timer (&host, timerId);
}

double ClapEditor::platformScale() const
{
    if (auto* peer = getPeer())
        return peer->getPlatformScaleFactor();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

bool ClapEditor::setScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    // The host's scale is the whole of it: JUCE multiplies the display's own scale in again.
    editor->setScaleFactor ((float) (scale / platformScale()));
    fitToEditor();
    return true;
}

void ClapEditor::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    const auto scale = platformScale();
    width = (std::uint32_t) juce::roundToInt (getWidth() * scale);
    height = (std::uint32_t) juce::roundToInt (getHeight() * scale);
}

bool ClapEditor::setParent (const ClapWindow& window)
{
    if (window.api == nullptr || std::strcmp (window.api, kClapWindowApiX11) != 0 || window.handle.x11 == 0)
        return false;

    setVisible (false);
    removeFromDesktop();
    // As JUCE's own wrappers embed an editor.
    const auto desktopFlags = editor->wantsLayerBackedView() ? 0 : juce::ComponentPeer::windowRequiresSynchronousCoreGraphicsRendering;
    addToDesktop (desktopFlags, (void*) window.handle.x11);
    setVisible (true);
    return isOnDesktop();
}

bool ClapEditor::show()
{
    setVisible (true);
    return true;
}

bool ClapEditor::hide()
{
    setVisible (false);
    return true;
}

void ClapEditor::onTimer (ClapId id)
{
    if (id == timerId)
        eventLoop->processPendingEvents();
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
