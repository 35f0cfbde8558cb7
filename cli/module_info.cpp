/*
 * Writes the moduleinfo.json text from a loaded module's factory and classes together with the
 * snapshot pictures found in its bundle. find_snapshots turns file names into a CID, a scale and a
 * path, and module_info_json lists each under the class with the same CID. snapshot_name produces
 * the names that decode_snapshot_name reads, so the two must change together. A snapshot without a
 * class, or a factory flag that the file cannot express, throws and yields no text.
 */
#include "cli/module_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Vexa::cli {

namespace {

std::string json_string(const std::string& text)
{
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, the bytes of UTF-8 text beyond ASCII are negative and would pass the <
    // 0x20 test; as unsigned they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          // A backslash, the u, four hex digits and the terminator need 7 bytes.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

/// 2.0, 1.5: a scale factor as the file names and the listing write it.
std::string scale_text(double scale)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", scale);
  std::string s = text;
  // "%g" prints 2 as "2", which becomes "2.0". Text with an exponent, such as "1e-05", is left
  // alone because ".0" after it would not be a number.
  if (s.find_first_of(".e") == std::string::npos) {
    s += ".0";
  }
  return s;
}

std::string upper(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

/// The snapshot a file name stands for, as hosts decode it: ".png", at least 45
/// characters, "_snapshot" after the 32 hex digits, a scale between the last '_' and
/// the last 'x' when there is one.
bool decode_snapshot_name(const std::string& name, SnapshotFile& out)
{
  constexpr std::size_t kCid = 32;
  // The length test must come first: a name under 4 characters would wrap size() - 4, and compare
  // throws when its start lies past the end. 45 is 32 digits, 9 for "_snapshot" and 4 for ".png".
  if (name.size() < 45 || name.compare(name.size() - 4, 4, ".png") != 0 || name.compare(kCid, 9, "_snapshot") != 0) {
    return false;
  }
  const std::string cid = name.substr(0, kCid);
  if (!std::all_of(cid.begin(), cid.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
    return false;
  }
  // Written before the scale is checked, so out may be partly filled when the result is false;
  // callers must then ignore it. Upper case lets the CID be compared as plain text later.
  out.cid = upper(cid);
  out.scale = 1;
  const std::string stem = name.substr(kCid + 9, name.size() - 4 - kCid - 9);  // "" or "_2.0x"
  if (!stem.empty()) {
    // Passing both tests means at least two characters, since one cannot be both '_' and 'x';
    // size() - 2 below therefore cannot wrap.
    if (stem.front() != '_' || stem.back() != 'x') {
      return false;
    }
    char* end = nullptr;
    const std::string number = stem.substr(1, stem.size() - 2);
    const double f = std::strtod(number.c_str(), &end);
    // Written as !(f > 0) so that a NaN is refused along with zero and negative scales.
    if (number.empty() || *end != '\0' || !(f > 0)) {
      return false;
    }
    out.scale = f;
  }
  // Relative to the bundle and with '/' on each platform, because this string goes into the JSON.
  out.path = "Contents/Resources/Snapshots/" + name;
  return true;
}

std::string factory_flags(vst3::int32 flags)
{
  using F = vst3::PFactoryInfo;
  // Throws instead of dropping the flag, which would leave the file silently incomplete.
  if ((flags & F::kLicenseCheck) != 0) {
    throw std::runtime_error("the factory's kLicenseCheck flag has no name in moduleinfo.json");
  }
  const auto flag = [&](vst3::int32 bit) { return (flags & bit) != 0 ? "true" : "false"; };
  return std::string("{ \"Unicode\": ") + flag(F::kUnicode) +
         ", \"Classes Discardable\": " + flag(F::kClassesDiscardable) +
         ", \"Component Non Discardable\": " + flag(F::kComponentNonDiscardable) + " }";
}

}  // namespace

std::filesystem::path snapshot_folder(const std::filesystem::path& bundle)
{
  return bundle / "Contents" / "Resources" / "Snapshots";
}

std::string snapshot_name(const std::string& cid, double scale)
{
  std::string name = upper(cid);
  name += "_snapshot";
  // Scale 1 gets no suffix, and the decoder reads a missing suffix as 1; 2 gives "_2.0x".
  if (scale != 1) {
    name += '_';
    name += scale_text(scale);
    name += 'x';
  }
  name += ".png";
  return name;
}

std::vector<SnapshotFile> find_snapshots(const std::filesystem::path& bundle)
{
  std::vector<SnapshotFile> found;
  std::error_code ec;
  // With an error code, a missing folder gives an empty range and so an empty list, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(snapshot_folder(bundle), ec)) {
    SnapshotFile s;
    if (entry.is_regular_file(ec) && decode_snapshot_name(entry.path().filename().string(), s)) {
      found.push_back(s);
    }
  }
  // Directory order is unspecified; sorting keeps the generated text the same from run to run.
  std::sort(found.begin(), found.end(), [](const SnapshotFile& a, const SnapshotFile& b) { return a.path < b.path; });
  return found;
}

std::string module_info_json(const hosting::Module& module, const std::filesystem::path& bundle,
                             const std::string& version)
{
  std::filesystem::path folder = bundle.lexically_normal();
  // "Name.vst3/" keeps its slash when normalized and has an empty filename; its parent path is
  // "Name.vst3", whose stem is "Name".
  if (folder.filename().empty()) {
    folder = folder.parent_path();  // a trailing '/'
  }
  const std::string name = folder.stem().string();
  const hosting::FactoryInfo& factory = module.factory_info();
  const std::vector<SnapshotFile> snapshots = find_snapshots(bundle);
  for (const SnapshotFile& s : snapshots) {
    const bool known = std::any_of(module.classes().begin(), module.classes().end(),
                                   [&](const hosting::ClassInfo& c) { return c.cid_text() == s.cid; });
    if (!known) {
      throw std::runtime_error(s.path + ": no class of the module has the CID " + s.cid);
    }
  }

  std::string j = "{\n";
  j += "  \"Name\": " + json_string(name) + ",\n";
  j += "  \"Version\": " + json_string(version) + ",\n";
  j += "  \"Factory Info\": {\n";
  j += "    \"Vendor\": " + json_string(factory.vendor) + ",\n";
  j += "    \"URL\": " + json_string(factory.url) + ",\n";
  j += "    \"E-Mail\": " + json_string(factory.email) + ",\n";
  j += "    \"Flags\": " + factory_flags(factory.flags) + "\n";
  j += "  },\n";
  j += "  \"Classes\": [";
  bool first_class = true;
  for (const hosting::ClassInfo& c : module.classes()) {
    // The separator goes before each entry but the first, as JSON allows no trailing comma.
    j += first_class ? "\n" : ",\n";
    first_class = false;
    j += "    {\n";
    j += "      \"CID\": " + json_string(c.cid_text()) + ",\n";
    j += "      \"Category\": " + json_string(c.category) + ",\n";
    j += "      \"Name\": " + json_string(c.name) + ",\n";
    // A class without a vendor of its own takes the factory's.
    j += "      \"Vendor\": " + json_string(c.vendor.empty() ? factory.vendor : c.vendor) + ",\n";
    j += "      \"Version\": " + json_string(c.version) + ",\n";
    j += "      \"SDKVersion\": " + json_string(c.sdk_version) + ",\n";
    if (!c.sub_categories.empty()) {
      std::string list;
      std::size_t at = 0;
      for (;;) {
        // For "Fx|Dynamics" the first pass takes 2 characters at 0, and the next starts at 3 and
        // finds no bar; substr then clamps the huge count to the end of the text.
        const std::size_t bar = c.sub_categories.find('|', at);
        list += (list.empty() ? "" : ", ") + json_string(c.sub_categories.substr(at, bar - at));
        if (bar == std::string::npos) {
          break;
        }
        at = bar + 1;
      }
      j += "      \"Sub Categories\": [" + list + "],\n";
    }
    j += "      \"Class Flags\": " + std::to_string(c.class_flags) + ",\n";
    j += "      \"Cardinality\": " + std::to_string(c.cardinality) + ",\n";
    j += "      \"Snapshots\": [";
    bool first_snapshot = true;
    for (const SnapshotFile& s : snapshots) {
      if (s.cid != c.cid_text()) {
        continue;
      }
      j += first_snapshot ? "\n" : ",\n";
      first_snapshot = false;
      j += "        { \"Scale Factor\": " + scale_text(s.scale) + ", \"Path\": " + json_string(s.path) + " }";
    }
    // Still true when no snapshot matched, in which case the bracket closes at once as "[]".
    j += first_snapshot ? "]\n" : "\n      ]\n";
    j += "    }";
  }
  j += first_class ? "]\n" : "\n  ]\n";
  j += "}\n";
  return j;
}

}  // namespace Vexa::cli
