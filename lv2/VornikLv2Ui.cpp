#include "VornikLv2Ui.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
/** The data of the first feature of this URI that carries any: a host may list one with none
    ahead of the one it means (the specification requires data of every feature used here). */
const void* featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0 && (*f)->data != nullptr)
            return (*f)->data;
    return nullptr;
}

/** Whether a feature that carries no data (a promise) is there. */
bool hasFeature (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return true;
    return false;
}
} // namespace

VornikLv2Ui::VornikLv2Ui (Kind kind, const Lv2Ports::Layout& ports, LV2UI_Write_Function writeFunction,
                          LV2UI_Controller hostController, const LV2_Feature* const* features)
    : layout (ports),
      write (writeFunction),
      controller (hostController),
      changes (instance.processor(), *this),
      // A GTK host's main loop runs them from our own timer (Gtk3Widget).
      editor (instance.processor(), kind == Kind::gtk3 || hasFeature (features, LV2_UI__idleInterface))
{
    if (write == nullptr || ! editor.isValid())
        throw std::runtime_error ("no editor");

    touch = static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch));
    if (touch != nullptr && touch->touch == nullptr)
        touch = nullptr;
    resize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));
    if (resize != nullptr && resize->ui_resize == nullptr)
        resize = nullptr;

    if (const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
        map != nullptr && map->map != nullptr)
    {
        scaleFactorKey = map->map (map->handle, LV2_UI__scaleFactor);
        floatType = map->map (map->handle, LV2_ATOM__Float);
        applyScale (static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options)));
    }

    std::uint32_t width = 0, height = 0;
    editor.getSize (width, height);
    void* parent = nullptr;
    if (kind == Kind::gtk3)
    {
        // A GTK host's ui:parent is a widget of its own: the editor's parent is our plug.
        gtkWidget = std::make_unique<Gtk3Widget> ((int) width, (int) height, [this] { idle(); });
        parent = reinterpret_cast<void*> (gtkWidget->parentWindow());
    }
    else
    {
        // The parent is required: without it there is no window to show the editor in.
        parent = const_cast<void*> (featureData (features, LV2_UI__parent));
    }
    if (parent == nullptr || ! editor.setParent (parent))
        throw std::runtime_error ("no parent window");

    editor.onResize = [this] (std::uint32_t newWidth, std::uint32_t newHeight) {
        if (gtkWidget != nullptr)
            gtkWidget->setSize ((int) newWidth, (int) newHeight);
        if (resize != nullptr)
            resize->ui_resize (resize->handle, (int) newWidth, (int) newHeight);
    };
    editor.onResize (width, height);
}

VornikLv2Ui::~VornikLv2Ui() = default;

LV2UI_Widget VornikLv2Ui::widget() const
{
    return gtkWidget != nullptr ? gtkWidget->widget() : editor.nativeWindow();
}

void VornikLv2Ui::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return; // only plain float values are ours

    float value = 0.0f;
    std::memcpy (&value, buffer, sizeof (value));
    if (! std::isfinite (value))
        return;

    // A host that never calls idle still sends the gain reduction as it runs.
    deliverChanges();

    auto& processor = instance.processor();
    if (port == layout.gainReduction())
    {
        processor.publishedGainReduction = std::max (0.0f, value); // what the meter shows
        return;
    }

    const auto index = layout.parameterOf (port);
    if (index < 0)
        return;

    editor.asHostCall ([&] {
        // The host's value: shown, never sent back to it.
        const EditorChanges::HostOriginated fromHost (changes);
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*processor.getParameters()[index]);
        const auto& range = parameter.getNormalisableRange();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (juce::jlimit (range.start, range.end, value)));
    });
}

int VornikLv2Ui::idle()
{
    editor.runMessages();
    deliverChanges();
    return 0;
}

void VornikLv2Ui::deliverChanges()
{
    pending.drain ([this] (GestureQueue::Kind kind, int parameter, float value) {
        const auto port = layout.control ((std::uint32_t) parameter);
        if (kind == GestureQueue::Kind::value)
            write (controller, port, sizeof (float), 0, &value);
        else if (touch != nullptr)
            touch->touch (touch->handle, port, kind == GestureQueue::Kind::begin);
        return true;
    });
}

void VornikLv2Ui::applyScale (const LV2_Options_Option* options)
{
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
        if (o->key == scaleFactorKey && o->type == floatType && o->size == sizeof (float) && o->value != nullptr)
        {
            float requested = 0.0f;
            std::memcpy (&requested, o->value, sizeof (requested));
            // Kept only once the editor has accepted it, so getOptions does not report a refused
            // scale.
            if (std::isfinite (requested) && requested > 0.0f && editor.setScale (requested))
                scale = requested;
        }
}

std::uint32_t VornikLv2Ui::getOptions (LV2_Options_Option* options) const
{
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
    {
        if (o->key == scaleFactorKey && scaleFactorKey != 0)
        {
            o->type = floatType;
            o->size = sizeof (float);
            o->value = &scale;
        }
        else
        {
            // Noted, not returned at once, so that the remaining options are still answered.
            status |= LV2_OPTIONS_ERR_BAD_KEY;
        }
    }
    return status;
}

std::uint32_t VornikLv2Ui::setOptions (const LV2_Options_Option* options)
{
    if (scaleFactorKey == 0)
        return LV2_OPTIONS_ERR_BAD_KEY;
    applyScale (options);
    return LV2_OPTIONS_SUCCESS;
}

//==============================================================================
// On JUCE's message thread, which is the host's only while it runs our messages: the host hears
// of the changes at its next call into the editor.
void VornikLv2Ui::beginGesture (int parameter)
{
    pending.beginGesture (parameter);
}

void VornikLv2Ui::setValue (int parameter, float plainValue)
{
    pending.setValue (parameter, plainValue);
}

void VornikLv2Ui::endGesture (int parameter)
{
    pending.endGesture (parameter);
}
