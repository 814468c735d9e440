// JUCE's X11 declarations and its plug-in message loop helpers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include "EmbeddedEditor.h"

EmbeddedEditor::EmbeddedEditor (VornikAudioProcessor& p, bool hostDrivesMessages)
    : processor (p)
{
#if JUCE_LINUX || JUCE_BSD
    // Must come before the first MessageLock: needsMessageLock looks at this pointer to decide
    // whether the host's thread has to lock.
    if (hostDrivesMessages)
        hostDrivenLoop = std::make_unique<juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop>>();
#else
    juce::ignoreUnused (hostDrivesMessages); // the host's main run loop is JUCE's message loop already
#endif

    const MessageLock lock { *this };
    editor.reset (processor.createEditorIfNeeded());
    // isValid() is then false, and setScale and setParent must not be called, since they use
    // editor unchecked.
    if (editor == nullptr)
        return;

    // An opaque component must cover its whole area, which paint does with its black fill.
    setOpaque (true);
    addAndMakeVisible (*editor);
    fitToEditor();
    editor->addComponentListener (this);
}

EmbeddedEditor::~EmbeddedEditor()
{
    {
        // The inner block gives the lock back before the host-driven loop is released below.
        const MessageLock lock { *this };
        if (editor != nullptr)
        {
            // The processor must hear of the deletion while the editor still exists, so that it
            // drops its own pointer to it.
            editor->removeComponentListener (this);
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
        removeFromDesktop();
    }

#if JUCE_LINUX || JUCE_BSD
    hostDrivenLoop.reset();
#endif
}

bool EmbeddedEditor::needsMessageLock() const noexcept
{
#if JUCE_LINUX || JUCE_BSD
    return hostDrivenLoop == nullptr;
#else
    return false;
#endif
}

double EmbeddedEditor::platformScale() const
{
#if JUCE_MAC
    return 1.0; // the host's sizes are logical points there
#endif
    // The window's own scale is used once there is one; before setParent the primary display's
    // stands in for it.
    if (auto* peer = getPeer())
        return peer->getPlatformScaleFactor();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;
    return 1.0;
}

bool EmbeddedEditor::setScale (double scale)
{
#if JUCE_MAC
    juce::ignoreUnused (scale);
    return false; // macOS scales logical points itself
#endif
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    // With a host scale of 2 on a platform scale of 1.25, the editor's factor is 1.6, and 1.6 *
    // 1.25 gives 2 again.
    const MessageLock lock { *this };
    // The host's scale is the whole of it: JUCE multiplies the display's own scale in again.
    editor->setScaleFactor ((float) (scale / platformScale()));
    // The factor is a transform that leaves the editor's own bounds as they were, so this
    // component has to be resized to match.
    fitToEditor();
    return true;
}

void EmbeddedEditor::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    const MessageLock lock { *this };
    const auto scale = platformScale();
    // A component 400 wide at a platform scale of 1.5 is reported as 600.
    width = (std::uint32_t) juce::roundToInt (getWidth() * scale);
    height = (std::uint32_t) juce::roundToInt (getHeight() * scale);
}

bool EmbeddedEditor::setParent (void* nativeParent)
{
    if (nativeParent == nullptr)
        return false;

    const MessageLock lock { *this };
    // Leaving the desktop drops any earlier native window, so a second call moves the editor to
    // the new parent.
    setVisible (false);
    removeFromDesktop();
    // As JUCE's own wrappers embed an editor.
    const auto desktopFlags =
        editor->wantsLayerBackedView() ? 0 : juce::ComponentPeer::windowRequiresSynchronousCoreGraphicsRendering;
    addToDesktop (desktopFlags, nativeParent);
    setVisible (true);
    return isOnDesktop();
}

void* EmbeddedEditor::nativeWindow() const
{
    const MessageLock lock { *this };
    // Null until setParent has created a window.
    return getWindowHandle();
}

bool EmbeddedEditor::show()
{
    const MessageLock lock { *this };
    setVisible (true);
    return true;
}

bool EmbeddedEditor::hide()
{
    const MessageLock lock { *this };
    setVisible (false);
    return true;
}

void EmbeddedEditor::runMessages()
{
#if JUCE_LINUX || JUCE_BSD
    if (hostDrivenLoop != nullptr)
        (*hostDrivenLoop)->processPendingEvents();
#endif
}

void EmbeddedEditor::fitToEditor()
{
    // The area is taken through the editor's transform: 400 by 300 at a factor of 1.5 makes this
    // component 600 by 450.
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight());
}

void EmbeddedEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    // Fitting comes first because getSize measures this component, not the editor.
    fitToEditor();
    if (onResize != nullptr)
    {
        std::uint32_t width = 0, height = 0;
        getSize (width, height);
        onResize (width, height);
    }
}

void EmbeddedEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
