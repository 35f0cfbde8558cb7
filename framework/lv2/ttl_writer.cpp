/*
 * Generates the Turtle text of the bundle: a file for each class, one for the presets, and the
 * manifest that leads hosts to them. Port indices come from PortLayout and names from the URI and
 * symbol helpers, the same sources the running instance uses, so text and binary agree. Values are
 * read from freshly initialised plug-in objects rather than from tables. Problems such as an
 * unknown unit or a failed write are thrown, and the manifest is written last, after the preset
 * loop has gathered the URIs it lists.
 */
#include "framework/lv2/ttl_writer.h"

#include "framework/byte_stream.h"
#include "framework/lv2/bundle_layout.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Vexa::lv2 {
namespace {

// Prefixes hold only within one Turtle file, so each generated file begins with this block; its
// last line adds the blank line before the first subject.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A parameter's unit label as an LV2 unit; null for a dimensionless one ("-").
const char* UnitOf(const char* label)
{
  if (std::strcmp(label, "ms") == 0) {
    return "units:ms";
  }
  if (std::strcmp(label, "dB") == 0) {
    return "units:db";
  }
  if (std::strcmp(label, "-") == 0 || label[0] == '\0') {
    return nullptr;
  }
  // A new label stops the generation rather than leaving a port silently without its unit; add its
  // mapping above.
  throw std::runtime_error(std::string("no LV2 unit for the label ") + label);
}

// Makes a Turtle string literal: a quote or backslash inside the text would end or alter it, so
// each gets a backslash in front, and 7" reel becomes "7\" reel".
std::string Quoted(const std::string& text)
{
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

// Packs three bytes into a 24-bit word and writes it as four 6-bit digits. The two bytes 4D 61
// give the word 4D6100, digits 19, 22 and 4, and one pad: "TWE=". Empty input gives an empty
// string.
std::string Base64(const std::vector<std::uint8_t>& bytes)
{
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = bytes[i];
    // Bytes past the end count as 0 in the word; the digits made up wholly of such bits are
    // replaced by '=' below.
    const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t word = (b0 << 16) | (b1 << 8) | b2;
    out += kDigits[(word >> 18) & 63];
    out += kDigits[(word >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(word >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[word & 63] : '=';
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& text)
{
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closed before the test, because buffered text may reach the disk only now and a full disk
  // would show up only here.
  file.close();
  if (!file) {
    throw std::runtime_error("cannot write " + path);
  }
}

// A class's plug-in object, initialised as a fresh instance is (preset 0 recalled).
std::unique_ptr<IPlugVST3> Fresh(const ModuleClass& cls)
{
  std::unique_ptr<IPlugVST3> plug = cls.create();
  plug->Initialize(false);
  return plug;
}

// "<class name>.ttl", each blank or other character than a letter or digit as '_'.
std::string ClassFileName(const ModuleClass& cls)
{
  // Used both to write the file and to name it in the manifest, so the two cannot drift apart.
  // Unlike the URIs it keeps the case: "Amp 2-A" gives "Amp_2_A.ttl". Two classes whose names map
  // to the same result would share one file.
  std::string name = cls.config->name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name + ".ttl";
}

// Audio ports `first` .. `first + count - 1`: symbols "<symbol>" for one, "<symbol>_1" ...
// for more, likewise the names.
void AudioPorts(std::ostringstream& out, std::uint32_t first, std::uint32_t count, bool input, bool sideChain,
                const std::string& symbol, const std::string& name)
{
  for (std::uint32_t c = 0; c < count; ++c) {
    // Numbering is for people and starts at 1, while lv2:index starts at first: two inputs from
    // index 0 become in_1 and in_2, a single one plain "in".
    const std::string n = count == 1 ? "" : std::to_string(c + 1);
    out << "    [\n        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << first + c << " ;\n"
        << "        lv2:symbol " << Quoted(n.empty() ? symbol : symbol + "_" + n) << " ;\n"
        << "        lv2:name " << Quoted(n.empty() ? name : name + " " + n);
    // No separator has been written after the name yet, so this branch supplies the semicolon
    // itself, and a main port ends cleanly without one.
    if (sideChain) {
      out << " ;\n        lv2:portProperty lv2:isSideChain , lv2:connectionOptional";
    }
    // The trailing comma is right even after the last audio port, because the enabled and
    // freewheel ports always follow in the same list.
    out << "\n    ] ,\n";
  }
}

std::string ClassDescription(const ModuleClass& cls, const BundleFiles& files)
{
  // A fresh object is needed since its current parameter values are written below as the port
  // defaults.
  const std::unique_ptr<IPlugVST3> plug = Fresh(cls);
  const PluginConfig& config = *cls.config;
  const PortLayout layout(*plug);
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << PluginUri(config) << ">\n"
      << "    a lv2:Plugin , lv2:ExpanderPlugin , doap:Project ;\n"
      << "    doap:name " << Quoted(config.name) << " ;\n"
      << "    doap:license <" << config.vendorUrl << "/license> ;\n"
      << "    doap:maintainer [\n        foaf:name " << Quoted(config.manufacturer) << " ;\n"
      << "        foaf:homepage <" << config.vendorUrl << "> ;\n"
      << "        foaf:mbox <mailto:" << config.vendorEmail << ">\n    ] ;\n";
  // The project's version "major.minor.micro": LV2 keeps the major in the URI.
  int major = 0, minor = 0, micro = 0;
  // Parts that are not found keep their 0: "1.4" gives minor 4 and micro 0.
  std::sscanf(config.version, "%d.%d.%d", &major, &minor, &micro);
  out << "    lv2:minorVersion " << minor << " ;\n    lv2:microVersion " << micro << " ;\n"
      << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufsz:boundedBlockLength ;\n"
      << "    opts:supportedOption bufsz:maxBlockLength ;\n"
      << "    lv2:extensionData state:interface ;\n"
      << "    ui:ui <" << UiUri(config) << "> ;\n"
      << "    lv2:port\n";

  AudioPorts(out, 0, layout.nIn, true, false, "in", "Main Input");
  // The side-chain's configured name is used only for a class that has such ports.
  if (layout.nAux > 0) {
    AudioPorts(out, layout.FirstAux(), layout.nAux, true, true, PortSymbol(config.auxInput.name), config.auxInput.name);
  }
  AudioPorts(out, layout.FirstOutput(), layout.nOut, false, false, "out", "Output");
  // Runs beside i, turning parameter number into port number: with 2 inputs, 2 side-chain ports
  // and 2 outputs, parameter 0 is port 6.
  std::uint32_t index = layout.FirstParam();
  for (std::int32_t i = 0; i < plug->NParams(); ++i, ++index) {
    const PluginParam& p = *plug->GetParam(i);
    const float lo = static_cast<float>(p.min);
    const float hi = static_cast<float>(p.max);
    const float def = static_cast<float>(p.value);
    // Compares the rounded floats, since those are what the file states. The negated form also
    // catches a NaN in any of the three.
    if (!(lo <= def && def <= hi)) {
      throw std::runtime_error(std::string("the default of ") + p.name + " lies outside its range as floats");
    }
    out << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << Quoted(PortSymbol(p.name)) << " ;\n"
        << "        lv2:name " << Quoted(p.name) << " ;\n"
        << "        lv2:default " << FloatLiteral(def) << " ;\n"
        << "        lv2:minimum " << FloatLiteral(lo) << " ;\n"
        << "        lv2:maximum " << FloatLiteral(hi);
    // A dimensionless parameter gets no unit line; the semicolon belongs to the optional line so
    // that the list stays valid either way.
    if (const char* unit = UnitOf(p.label)) {
      out << " ;\n        units:unit " << unit;
    }
    out << "\n    ] ,\n";
  }
  // These two close the port list in the order PortLayout gives them, the last one ending the
  // subject with a full stop. The defaults, 1 and 0, mean processing in real time for a host that
  // leaves them alone.
  out << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << layout.Enabled() << " ;\n        lv2:symbol \"enabled\" ;\n"
      << "        lv2:name \"Enabled\" ;\n        lv2:designation lv2:enabled ;\n"
      << "        lv2:portProperty lv2:toggled , lv2:connectionOptional ;\n"
      << "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n    ] ,\n"
      << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
      << "        lv2:index " << layout.Freewheel() << " ;\n        lv2:symbol \"freewheel\" ;\n"
      << "        lv2:name \"Free-wheeling\" ;\n        lv2:designation lv2:freeWheeling ;\n"
      << "        lv2:portProperty lv2:toggled , lv2:connectionOptional , pprops:notOnGUI ;\n"
      << "        lv2:default 0 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n    ] .\n\n";

  // The UI is a subject of its own in the class's file, which is why the manifest names this file
  // under both URIs.
  out << "<" << UiUri(config) << ">\n"
      << "    a ui:X11UI ;\n"
      << "    ui:binary <" << files.uiBinary << "> ;\n"
      << "    lv2:optionalFeature ui:parent , ui:resize , ui:touch , ui:idleInterface , urid:map , opts:options ;\n"
      << "    opts:supportedOption ui:scaleFactor ;\n"
      << "    lv2:extensionData ui:idleInterface .\n";
  return out.str();
}

// Hosts read the manifest first to discover what the bundle holds, and follow rdfs:seeAlso for the
// details. It therefore carries just types, binaries and links, and its URIs must equal those in
// the files it points to.
std::string Manifest(std::span<const ModuleClass> classes, const BundleFiles& files,
                     const std::vector<std::string>& presetUris)
{
  std::ostringstream out;
  out << kPrefixes;
  for (const ModuleClass& cls : classes) {
    out << "<" << PluginUri(*cls.config) << ">\n    a lv2:Plugin ;\n"
        << "    lv2:binary <" << files.dspBinary << "> ;\n"
        << "    rdfs:seeAlso <" << ClassFileName(cls) << "> .\n\n"
        << "<" << UiUri(*cls.config) << ">\n    a ui:X11UI ;\n"
        << "    ui:binary <" << files.uiBinary << "> ;\n"
        << "    rdfs:seeAlso <" << ClassFileName(cls) << "> .\n\n";
  }
  for (const std::string& uri : presetUris) {
    out << "<" << uri << ">\n    a pset:Preset ;\n";
    // Each preset is offered to every class, though its values come from the first one. The first
    // class opens the statement and later ones are appended as a comma-separated object list.
    for (std::size_t c = 0; c < classes.size(); ++c) {
      out << (c == 0 ? "    lv2:appliesTo " : " ,\n        ") << "<" << PluginUri(*classes[c].config) << ">";
    }
    out << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
  }
  return out.str();
}

}  // namespace

std::string FloatLiteral(float value)
{
  // Every float is a short sum of powers of two, so its decimal expansion ends; written
  // out in full, a reader gets exactly this float whether it reads a float or a double.
  char buffer[256];
  // 160 significant digits exceed the 112 a float can need at most, so nothing is rounded, and %g
  // drops trailing zeros: 0.1f prints as 0.100000001490116119384765625. Sign, point and exponent
  // still fit in the buffer.
  std::snprintf(buffer, sizeof buffer, "%.160g", static_cast<double>(value));
  std::string text(buffer);
  // A bare "20" would be an integer in Turtle, so it becomes "20.0"; text with a point or an
  // exponent is already read as a decimal or a double.
  if (text.find_first_of(".e") == std::string::npos) {
    text += ".0";
  }
  return text;
}

void WriteBundleDescription(std::span<const ModuleClass> classes, const BundleFiles& files,
                            const std::string& directory)
{
  // The preset part below takes classes[0], so an empty list must be refused first.
  if (classes.empty()) {
    throw std::runtime_error("no classes");
  }
  for (const ModuleClass& cls : classes) {
    WriteFile(directory + "/" + ClassFileName(cls), ClassDescription(cls, files));
  }

  // The presets, from the first class: each as the state a recall of it leaves, and the
  // same values as port floats for hosts that apply ports only.
  const std::unique_ptr<IPlugVST3> plug = Fresh(classes[0]);
  const PluginConfig& config = *classes[0].config;
  std::ostringstream presets;
  presets << kPrefixes;
  // Describes the property under the same URI that the instance maps as its state key.
  presets << "<" << StateKeyUri(config) << ">\n    a rdf:Property ;\n"
          << "    rdfs:label \"saved state\" ;\n"
          << "    rdfs:comment \"The parameters' plain values as little-endian doubles, then the bypass flag as a "
             "little-endian int32.\" ;\n"
          << "    rdfs:range atom:Chunk .\n\n";
  std::vector<std::string> presetUris;
  for (std::int32_t k = 0; k < plug->NPresets(); ++k) {
    const PresetSlot* slot = plug->GetPresetSlot(k);
    // The order matters: an empty slot is skipped before any recall, and a successful recall
    // changes plug, so the state and the parameter values read below are this preset's.
    if (slot == nullptr || !slot->filled || !plug->RecallPreset(k)) {
      continue;
    }
    MemoryByteStream state;
    if (plug->WriteState(state) != HostResult::Ok) {
      throw std::runtime_error("cannot write the state of a preset");
    }
    // Kept for the manifest, which has to announce exactly the presets written here and not the
    // skipped slots.
    presetUris.push_back(PresetUri(config, slot->name));
    presets << "<" << presetUris.back() << ">\n    a pset:Preset ;\n"
            << "    rdfs:label " << Quoted(slot->name) << " ;\n    lv2:port";
    for (std::int32_t i = 0; i < plug->NParams(); ++i) {
      const PluginParam& p = *plug->GetParam(i);
      // The symbol ties the value to its port, so it must come from the same PortSymbol call that
      // named the port in the class's file.
      presets << (i == 0 ? " " : " , ") << "[\n        lv2:symbol " << Quoted(PortSymbol(p.name))
              << " ;\n        pset:value " << FloatLiteral(static_cast<float>(p.value)) << "\n    ]";
    }
    // The binary state travels as a base64 literal, which LV2 hosts turn back into an atom:Chunk,
    // the type RestoreState accepts.
    presets << " ;\n    state:state [\n        <" << StateKeyUri(config) << "> " << Quoted(Base64(state.Bytes()))
            << "^^xsd:base64Binary\n    ] .\n\n";
  }
  WriteFile(directory + "/presets.ttl", presets.str());
  // Comes after the other files, so an exception on the way leaves no new manifest pointing to
  // files that were not written.
  WriteFile(directory + "/manifest.ttl", Manifest(classes, files, presetUris));
}

}  // namespace Vexa::lv2
