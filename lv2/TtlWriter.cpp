// vornik-lv2-ttl: writes the LV2 bundle's description (manifest.ttl, vornik.ttl) and its factory
// presets (presets.ttl) from the parameter and preset tables and the port layout, so what a host
// reads is what the plug-in does.
//
//   vornik-lv2-ttl BUNDLE_DIR STEREO_URI MONO_URI UI_URI BINARY VERSION
//
// Built and run at build time; free of JUCE.

#include "Compressor.h"
#include "FactoryPresets.h"
#include "Lv2Ports.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
/** A Turtle decimal: the shortest text that reads back as the same float, with a point. */
std::string decimal (float value)
{
    // to_chars ignores the locale, so the point is never a comma, and it writes no terminator, so
    // the string ends at result.ptr.
    char text[32] {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value);
    std::string s (text, result.ptr);
    // A bare 20 would be a Turtle integer, not a decimal, so it becomes 20.0, while 0.5 and 1e-05
    // already have a mark and stay as they are.
    if (s.find_first_of (".e") == std::string::npos)
        s += ".0";
    return s;
}

// Empty for a label with no unit here. controlPort then leaves the unit out, but gainReductionPort
// writes the result unchecked, so its label must be one of these two.
std::string unitOf (const char* label)
{
    const std::string l = label;
    if (l == "dB")
        return "units:db";
    if (l == "ms")
        return "units:ms";
    return {};
}

const char* const prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

struct Variant
{
    std::string uri, name;
    Lv2Ports::Layout layout;
};

// Compares the text, not the pointers. Null sends controlPort down its ratio branch, so a float
// parameter added to the table must be added to this list too, or it would be described as the
// ratio.
const Parameters::Float* floatParameter (const char* id)
{
    for (const auto* p : { &Parameters::input, &Parameters::attack, &Parameters::release, &Parameters::output })
        if (std::string (p->id) == id)
            return p;
    return nullptr;
}

/** The audio ports' group: hosts that map channels (GStreamer, PipeWire) take a stereo pair as one
    stream by it, left and right by their designations. */
std::string groupOf (const std::string& pluginUri, bool isInput)
{
    return pluginUri + (isInput ? ":in" : ":out");
}

void audioPort (std::ostream& out, std::uint32_t index, bool isInput, const char* symbol, const char* name,
                const std::string& group, const char* designation)
{
    out << "\t\t[\n\t\t\ta lv2:AudioPort , " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "\t\t\tlv2:index " << index << " ;\n\t\t\tlv2:symbol \"" << symbol << "\" ;\n\t\t\tlv2:name \"" << name
        << "\" ;\n"
        << "\t\t\tpg:group <" << group << "> ;\n\t\t\tlv2:designation " << designation << " ;\n\t\t]";
}

void controlPort (std::ostream& out, std::uint32_t index, const char* id)
{
    out << "\t\t[\n\t\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\t\tlv2:index " << index << " ;\n\t\t\tlv2:symbol \""
        << id << "\" ;\n";
    if (const auto* p = floatParameter (id))
    {
        out << "\t\t\tlv2:name \"" << p->name << "\" ;\n"
            << "\t\t\tlv2:default " << decimal (p->defaultValue) << " ;\n"
            << "\t\t\tlv2:minimum " << decimal (p->start) << " ;\n"
            << "\t\t\tlv2:maximum " << decimal (p->end) << " ;\n";
        // A skewed range is spread out towards its short end, as a logarithmic control is.
        if (p->skew != 1.0f)
            out << "\t\t\tlv2:portProperty pprop:logarithmic ;\n";
        if (const auto unit = unitOf (p->label); ! unit.empty())
            out << "\t\t\tunits:unit " << unit << " ;\n";
    }
    else
    {
        const auto& ratio = Parameters::ratio;
        out << "\t\t\tlv2:name \"" << ratio.name << "\" ;\n"
            << "\t\t\tlv2:default " << ratio.defaultIndex << " ;\n"
            << "\t\t\tlv2:minimum 0 ;\n"
            << "\t\t\tlv2:maximum " << Parameters::ratioChoices.size() - 1 << " ;\n"
            << "\t\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
            << "\t\t\tlv2:scalePoint";
        for (std::size_t i = 0; i < Parameters::ratioChoices.size(); ++i)
            out << (i == 0 ? " " : " , ") << "[\n\t\t\t\trdfs:label \"" << Parameters::ratioChoices[i].name
                << "\" ;\n\t\t\t\trdf:value " << i << " ;\n\t\t\t]";
        out << " ;\n";
    }
    out << "\t\t]";
}

// Reduction is a positive amount here, from 0 for none up to the table's full scale.
void gainReductionPort (std::ostream& out, std::uint32_t index)
{
    const auto& g = Parameters::gainReduction;
    out << "\t\t[\n\t\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\t\tlv2:index " << index << " ;\n"
        << "\t\t\tlv2:symbol \"" << Lv2Ports::gainReductionSymbol << "\" ;\n\t\t\tlv2:name \"" << g.name << "\" ;\n"
        << "\t\t\tlv2:default 0.0 ;\n\t\t\tlv2:minimum 0.0 ;\n\t\t\tlv2:maximum " << decimal (g.fullScaleDb) << " ;\n"
        << "\t\t\tunits:unit " << unitOf (g.label) << " ;\n\t\t]";
}

void plugin (std::ostream& out, const Variant& v, const std::string& uiUri, const std::string& gtkUiUri,
             const std::string& version)
{
    const auto dot = version.find ('.');
    const auto second = version.find ('.', dot + 1);
    out << "<" << v.uri << ">\n\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n"
        << "\tdoap:name \"" << v.name << "\" ;\n"
        << "\trdfs:comment \"A FET-style compressor and limiting amplifier. It runs at sample rates from "
        << (long) Compressor::minSampleRate << " to " << (long) Compressor::maxSampleRate
        << " Hz; at another rate it does not instantiate.\" ;\n"
        << "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n"
        << "\tdoap:maintainer [\n\t\tfoaf:name \"Vornik\" ;\n\t] ;\n"
        << "\tlv2:minorVersion " << version.substr (dot + 1, second - dot - 1) << " ;\n"
        << "\tlv2:microVersion " << version.substr (second + 1) << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tui:ui <" << uiUri << "> , <" << gtkUiUri << "> ;\n"
        << "\tpg:mainInput <" << groupOf (v.uri, true) << "> ;\n"
        << "\tpg:mainOutput <" << groupOf (v.uri, false) << "> ;\n"
        << "\tlv2:port\n";

    const auto& layout = v.layout;
    const char* const inSymbols[] { "in_left", "in_right" };
    const char* const outSymbols[] { "out_left", "out_right" };
    const char* const inNames[] { "In Left", "In Right" };
    const char* const outNames[] { "Out Left", "Out Right" };
    const char* const designations[] { "pg:left", "pg:right" };
    const auto mono = layout.channels == 1;
    for (std::uint32_t c = 0; c < layout.channels; ++c)
    {
        audioPort (out, layout.audioIn (c), true, mono ? "in" : inSymbols[c], mono ? "In" : inNames[c],
                   groupOf (v.uri, true), mono ? "pg:center" : designations[c]);
        out << " ,\n";
    }
    for (std::uint32_t c = 0; c < layout.channels; ++c)
    {
        audioPort (out, layout.audioOut (c), false, mono ? "out" : outSymbols[c], mono ? "Out" : outNames[c],
                   groupOf (v.uri, false), mono ? "pg:center" : designations[c]);
        out << " ,\n";
    }
    for (std::uint32_t p = 0; p < Lv2Ports::numParameters; ++p)
    {
        controlPort (out, layout.control (p), Parameters::creationOrder[p]);
        out << " ,\n";
    }
    gainReductionPort (out, layout.gainReduction());
    out << " .\n\n";

    const auto* kind = mono ? "pg:MonoGroup" : "pg:StereoGroup";
    for (const auto isInput : { true, false })
        out << "<" << groupOf (v.uri, isInput) << ">\n\ta " << kind << " , "
            << (isInput ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n\tlv2:symbol \"" << (isInput ? "in" : "out")
            << "\" ;\n\trdfs:label \"" << (isInput ? "Input" : "Output") << "\" .\n\n";
}

bool write (const std::string& path, const std::string& text)
{
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (! file)
        std::cerr << "vornik-lv2-ttl: cannot write " << path << "\n";
    return static_cast<bool> (file);
}

/** A Turtle string literal's content: quotes and backslashes escaped. */
std::string quoted (const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

/** A factory preset's address for one plug-in: its key under the plug-in's URI. */
std::string presetUri (const std::string& pluginUri, const Parameters::FactoryPreset& preset)
{
    return pluginUri + ":preset:" + preset.key;
}

/** A factory preset as LV2 presets state it: its label, its purpose and a value for each control
    port by symbol (the ratio as its choice's number, as the port takes it). */
void preset (std::ostream& out, const std::string& pluginUri, const Parameters::FactoryPreset& p)
{
    const std::pair<const char*, float> values[] {
        { Parameters::input.id, p.input },     { Parameters::attack.id, p.attack },
        { Parameters::release.id, p.release }, { Parameters::ratio.id, (float) p.ratio },
        { Parameters::output.id, p.output },
    };
    out << "\n<" << presetUri (pluginUri, p) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri
        << "> ;\n\trdfs:label " << quoted (p.name) << " ;\n\trdfs:comment " << quoted (p.purpose) << " ;\n\tlv2:port";
    for (std::size_t i = 0; i < std::size (values); ++i)
        out << (i == 0 ? " " : " , ") << "[\n\t\tlv2:symbol \"" << values[i].first << "\" ;\n\t\tpset:value "
            << decimal (values[i].second) << "\n\t]";
    out << " .\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 8)
    {
        std::cerr << "usage: vornik-lv2-ttl BUNDLE_DIR STEREO_URI MONO_URI UI_URI GTK3_UI_URI BINARY VERSION\n";
        return 2;
    }
    const std::string folder = argv[1], uiUri = argv[4], gtkUiUri = argv[5], binary = argv[6], version = argv[7];
    const Variant variants[] { { argv[2], "Vornik", Lv2Ports::stereo }, { argv[3], "Vornik Mono", Lv2Ports::mono } };

    std::ostringstream manifest;
    manifest << prefixes;
    for (const auto& v : variants)
        manifest << "<" << v.uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
                 << "> ;\n\trdfs:seeAlso <vornik.ttl> .\n\n";
    manifest << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tui:binary <" << binary
             << "> ;\n\trdfs:seeAlso <vornik.ttl> .\n\n";
    manifest << "<" << gtkUiUri << ">\n\ta ui:Gtk3UI ;\n\tui:binary <" << binary
             << "> ;\n\trdfs:seeAlso <vornik.ttl> .\n";

    // The factory presets, for each plug-in: listed here, stated in presets.ttl.
    std::ostringstream presets;
    presets << prefixes;
    for (const auto& v : variants)
        for (const auto& p : Parameters::factoryPresets)
        {
            manifest << "\n<" << presetUri (v.uri, p) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << v.uri
                     << "> ;\n\trdfs:seeAlso <presets.ttl> .\n";
            preset (presets, v.uri, p);
        }

    std::ostringstream description;
    description << prefixes;
    for (const auto& v : variants)
        plugin (description, v, uiUri, gtkUiUri, version);

    // The editor, embedded in the host's window and run from its idle calls where it makes them
    // (on a thread of its own where it does not); it follows the plug-in's ports and shows the
    // gain reduction output on its meter. The same editor as a GTK 3 widget, for GTK hosts that
    // cannot wrap an X11 UI; its URI sorts first, so GTK 3 hosts (which take the first UI they
    // support, in lilv's order) take it.
    const auto ui = [&] (const std::string& uri, const char* type, const char* parent) {
        description << "\n<" << uri << ">\n\ta " << type << " ;\n";
        if (*parent != '\0')
            description << "\tlv2:requiredFeature " << parent << " ;\n";
        description
            << "\tlv2:optionalFeature ui:idleInterface , ui:resize , ui:touch , ui:noUserResize , opts:options , urid:map ;\n"
            << "\tlv2:extensionData ui:idleInterface , opts:interface ;\n"
            << "\topts:supportedOption ui:scaleFactor ;\n"
            << "\tui:portNotification";
        for (std::size_t i = 0; i < std::size (variants); ++i)
            description << (i == 0 ? " " : " , ") << "[\n\t\tui:plugin <" << variants[i].uri << "> ;\n\t\tlv2:symbol \""
                        << Lv2Ports::gainReductionSymbol << "\" ;\n\t\tui:protocol ui:floatProtocol ;\n\t]";
        description << " .\n";
    };
    ui (uiUri, "ui:X11UI", "ui:parent");
    ui (gtkUiUri, "ui:Gtk3UI", "");

    const auto written = write (folder + "/manifest.ttl", manifest.str())
                         && write (folder + "/vornik.ttl", description.str())
                         && write (folder + "/presets.ttl", presets.str());
    return written ? 0 : 1;
}
