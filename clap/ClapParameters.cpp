/*
 * Carries parameter values between a CLAP host and the processor in plain units, going to 0..1
 * only where the parameter's own text functions need it. The constructor builds a table tying each
 * host id to the processor's index. A host event is found in that table, limited by inRange and
 * handed to the processor by index. Editor moves go the other way: the three gesture overrides
 * queue them and notify the owner, and sendEditorEvents later drains the queue into the host's
 * event list.
 */
#include "ClapParameters.h"

#include "Utf8.h"

#include <cmath>
#include <cstring>

namespace
{
/** Copies text into a host's buffer of `capacity` bytes, terminated, cut short only between
    whole UTF-8 characters. */
void copyText (const juce::String& text, char* buffer, std::size_t capacity) noexcept
{
    const auto* utf8 = text.toRawUTF8();
    // Capacity must be at least 1, since 0 would wrap round here. With capacity 4, "abé" is 4
    // bytes long, so length starts at 3; byte 3 continues the é, length drops to 2 and "ab" is
    // copied. Text that fits stops at its own terminator.
    auto length = std::min (std::strlen (utf8), capacity - 1);
    while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
        --length; // the byte after the cut continues a character: cut before that character
    std::memcpy (buffer, utf8, length);
    buffer[length] = '\0';
}

bool isCoreEvent (const ClapEventHeader& header, std::uint16_t type, std::size_t size) noexcept
{
    // A larger size is accepted, so events with fields added at the end still match; a smaller one
    // could not be read as the full struct.
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == type && header.size >= size;
}
} // namespace

// The changes member is declared last, so the queue exists before it can call back, and it is
// destroyed before that queue.
ClapParameters::ClapParameters (VornikAudioProcessor& p)
    : processor (p),
      toHost (p.getParameters().size()),
      changes (p, *this)
{
    const auto& all = processor.getParameters();
    for (int index = 0; index < all.size(); ++index)
    {
        // Throws if a parameter is of another type. Each entry's position equals its index, which
        // sendEditorEvents relies on to look up ids.
        auto& parameter = dynamic_cast<FiniteParameter&> (*all[index]);
        entries.push_back ({ idFor (parameter.getParameterID()), index, &parameter });
    }
}

ClapParameters::~ClapParameters() = default;

ClapId ClapParameters::idFor (const juce::String& parameterId) noexcept
{
    // With true, JUCE clears the hash's top bit, so passing false would change some ids.
    return juce::VST3ClientExtensions::convertJuceParameterId (parameterId, true);
}

const ClapParameters::Entry* ClapParameters::find (ClapId id) const noexcept
{
    for (const auto& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

float ClapParameters::inRange (const Entry& entry, double plainValue) noexcept
{
    // Clamped in double first: a number beyond float's range must not be narrowed into one.
    const auto& range = entry.parameter->getNormalisableRange();
    // Callers refuse NaN beforehand, because it would pass through this clamp unchanged.
    auto plain = juce::jlimit ((double) range.start, (double) range.end, plainValue);

    // The format makes a stepped value an integer by truncation, as a host computes it: 2.6 is
    // step 2, not the nearest step.
    if (entry.parameter->isDiscrete())
        plain = std::trunc (plain);
    return (float) plain;
}

float ClapParameters::normalised (const Entry& entry, double plainValue) const noexcept
{
    return entry.parameter->normalise (inRange (entry, plainValue));
}

//==============================================================================
std::uint32_t ClapParameters::count() const noexcept
{
    return (std::uint32_t) entries.size();
}

bool ClapParameters::getInfo (std::uint32_t index, ClapParamInfo& info) const
{
    if (index >= entries.size())
        return false;

    const auto& entry = entries[index];
    const auto& parameter = *entry.parameter;
    const auto& range = parameter.getNormalisableRange();

    // Fields not set below reach the host as zero, not as whatever its record held.
    info = {};
    info.id = entry.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (parameter.isDiscrete())
        info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    // The name limit counts characters, while copyText limits bytes, so accented names may be cut
    // further.
    copyText (parameter.getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.min_value = range.start;
    info.max_value = range.end;
    // JUCE keeps the default as 0..1; the host expects it in the same units as the minimum and
    // maximum.
    info.default_value = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return true;
}

bool ClapParameters::getValue (ClapId id, double& value) const
{
    const auto* entry = find (id);
    if (entry == nullptr)
        return false;
    value = entry->parameter->get();
    return true;
}

bool ClapParameters::valueToText (ClapId id, double value, char* buffer, std::uint32_t capacity) const
{
    const auto* entry = find (id);
    if (entry == nullptr || buffer == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;

    const auto& parameter = *entry->parameter;
    // Goes through the same clamping and truncation as a host event, so the text describes the
    // value that would really be set.
    auto text = parameter.getText (normalised (*entry, value), 0);
    if (const auto label = parameter.getLabel(); label.isNotEmpty())
        text << ' ' << label; // a host shows the text alone: the unit goes with it
    copyText (text, buffer, capacity);
    return true;
}

bool ClapParameters::textToValue (ClapId id, const char* text, double& value) const
{
    const auto* entry = find (id);
    // The bytes are checked before JUCE decodes them, and value stays untouched on every failure.
    if (entry == nullptr || text == nullptr || ! Utf8::isValid (text, std::strlen (text)))
        return false;

    const auto& parameter = *entry->parameter;
    const auto read = parameter.readText (juce::String::fromUTF8 (text));
    if (! read.has_value())
        return false;
    value = parameter.convertFrom0to1 (*read);
    return true;
}

//==============================================================================
bool ClapParameters::applyHostEvent (const ClapEventHeader& header) noexcept
{
    if (! isCoreEvent (header, CLAP_EVENT_PARAM_VALUE, sizeof (ClapEventParamValue)))
        return false;

    // This cast relies on isCoreEvent having checked both the type and the size.
    const auto& event = reinterpret_cast<const ClapEventParamValue&> (header);
    const auto* entry = find (event.param_id);
    if (entry == nullptr || ! std::isfinite (event.value))
        return false;

    // Only the audio side is set here; VornikClapPlugin publishes the change on the main thread
    // afterwards.
    return processor.setPlainValueOnAudioThread (entry->index, inRange (*entry, event.value));
}

void ClapParameters::sendEditorEvents (const ClapOutputEvents* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return; // kept for a host that takes them

    // Each branch returns try_push's answer, which tells the queue whether the host took the
    // event.
    toHost.drain ([this, out] (GestureQueue::Kind kind, int index, float value) {
        const auto id = entries[(std::size_t) index].id;
        if (kind == GestureQueue::Kind::value)
        {
            ClapEventParamValue event {};
            // The second field is the time: 0 places the move at the block's start, as the queue
            // passes no sample position.
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE };
            event.param_id = id;
            // In CLAP, -1 matches any note, port, channel or key, so the value applies to the
            // whole parameter.
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            event.value = value;
            return out->try_push (out, &event.header);
        }

        ClapEventParamGesture event {};
        const auto type =
            kind == GestureQueue::Kind::begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, (std::uint16_t) type, CLAP_EVENT_IS_LIVE };
        event.param_id = id;
        return out->try_push (out, &event.header);
    });
}

//==============================================================================
void ClapParameters::beginGesture (int parameter)
{
    // Queued before the callback, which may ask the host for a flush: that flush must find the
    // change waiting.
    toHost.beginGesture (parameter);
    if (onEditorChange != nullptr)
        onEditorChange();
}

void ClapParameters::setValue (int parameter, float plainValue)
{
    toHost.setValue (parameter, plainValue);
    if (onEditorChange != nullptr)
        onEditorChange();
}

void ClapParameters::endGesture (int parameter)
{
    toHost.endGesture (parameter);
    if (onEditorChange != nullptr)
        onEditorChange();
}
