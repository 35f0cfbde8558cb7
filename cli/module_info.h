#pragma once

// What a VST3 host reads to list a module's classes without loading it: the bundle's
// Contents/Resources/moduleinfo.json, written from the loaded module (its factory and
// every class), listing the editor snapshots found in Contents/Resources/Snapshots.

#include "hosting/module.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Vexa::cli {

/// One image in Contents/Resources/Snapshots: "<CID>_snapshot.png" (scale 1) or
/// "<CID>_snapshot_<F>x.png" (scale F, e.g. "_2.0x").
struct SnapshotFile
{
  std::string cid;   // the 32 hex digits of the file name, uppercased
  double scale = 1;  // from the name
  std::string path;  // relative to the bundle: "Contents/Resources/Snapshots/NAME"
};

/// The folder of the snapshots in `bundle`.
std::filesystem::path snapshot_folder(const std::filesystem::path& bundle);

/// The name of class `cid`'s snapshot at `scale`: "<CID>_snapshot.png" for 1, else
/// "<CID>_snapshot_<F>x.png" with F written as "2.0", "1.5".
std::string snapshot_name(const std::string& cid, double scale);

/// The snapshots in `bundle`, sorted by name; files of other names are skipped (as
/// hosts skip them).
std::vector<SnapshotFile> find_snapshots(const std::filesystem::path& bundle);

/// The moduleinfo.json text (strict JSON, two-space indent, a final newline): Name (the
/// bundle's folder name without ".vst3"), Version, Factory Info (vendor, URL, e-mail and
/// the flags a host knows by name), and Classes: every factory class in factory order
/// with its CID, category, name, vendor (the factory's when the class has none), version,
/// SDK version, sub-categories (when any), class flags, cardinality and the snapshots of
/// its CID. Throws std::runtime_error for a snapshot whose CID no class has, and for
/// factory flags the file cannot express (kLicenseCheck).
std::string module_info_json(const hosting::Module& module, const std::filesystem::path& bundle,
                             const std::string& version);

}  // namespace Vexa::cli
