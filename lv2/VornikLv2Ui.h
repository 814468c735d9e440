#pragma once

#include "EditorChanges.h"
#include "EmbeddedEditor.h"
#include "GestureQueue.h"
#include "Gtk3Widget.h"
#include "Lv2Ports.h"
#include "ProcessorInstance.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>

/** The LV2 plug-in's editor in the host's window. It talks to the plug-in only through its
    ports, as LV2 intends (the host may run the two apart): an editor of its own processor, whose
    parameters follow the host's port values and whose meter shows the gain reduction output;
    the user's moves go to the host as port writes inside touch gestures.

    All calls come on the host's GUI thread. A host that promises idle calls (the ui:idleInterface
    feature) runs JUCE's messages from them; in one that does not, JUCE's messages run on their
    own thread, as in a CLAP host without timers. Either way the user's moves reach the host from
    its own calls into the editor (idle, or a port event where no idle call comes), where LV2
    wants port writes made.
*/
class VornikLv2Ui final : private EditorChanges::Receiver
{
public:
    /** What the host embeds: the editor's X11 window in the window it gives (ui:parent), or the
        editor in a GTK 3 widget of ours for a host that packs one (Gtk3Widget). */
    enum class Kind
    {
        x11,
        gtk3
    };

    /** Throws std::runtime_error when the host gives no window to embed in (ui:parent), or asks
        for a GTK 3 widget without GTK 3. */
    VornikLv2Ui (Kind, const Lv2Ports::Layout&, LV2UI_Write_Function, LV2UI_Controller,
                 const LV2_Feature* const* features);
    ~VornikLv2Ui() override;

    /** The editor's window (X11) or its widget (GTK 3), for the host to embed. */
    LV2UI_Widget widget() const;

    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);
    int idle();

    /** The options interface: the host's scale for the editor. */
    std::uint32_t getOptions (LV2_Options_Option*) const;
    std::uint32_t setOptions (const LV2_Options_Option*);

private:
    void beginGesture (int parameter) override;
    void setValue (int parameter, float plainValue) override;
    void endGesture (int parameter) override;
    void applyScale (const LV2_Options_Option*);
    void deliverChanges();

    const Lv2Ports::Layout layout;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* resize = nullptr;
    LV2_URID scaleFactorKey = 0, floatType = 0;
    float scale = 1.0f;

    ProcessorInstance instance;
    GestureQueue pending { (int) Lv2Ports::numParameters }; // the user's moves, until a host call takes them
    EditorChanges changes;
    std::unique_ptr<Gtk3Widget> gtkWidget; // the editor's parent for a GTK host; outlives the editor's window
    EmbeddedEditor editor;
};
