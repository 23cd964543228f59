#pragma once
// The definitions of one content kind, gathered from the kind's folder (one
// definition per file) and, for seven kinds, from a bundle file at the
// project root that maps names to definitions (models.json, ...). Each
// definition comes with its names, a label for messages and its JSON text;
// problems of the bundle come as a list of texts. Nothing here stops at a
// problem.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// Definition files larger than this are not read.
inline constexpr std::uint64_t kContentFileLimit = std::uint64_t{8} << 20;

struct ContentEntry {
  // The JSON text, or the failure that stands in its place (with its label).
  Result<std::string> text;
  // A file's path below the kind's folder with "/" and without a final
  // ".json" (wood/oak); a bundle member's key.
  std::string asset_name;
  // A file's name up to its last dot; a bundle member's key.
  std::string file_stem;
  // materials/wood/oak.json, or "materials.json (oak, line 3)".
  std::string file_label;
  std::filesystem::path path;  // the file, or the bundle file
  bool from_bundle = false;
};

struct DataBundle {
  std::vector<ContentEntry> entries;  // the folder's files in listing order, then the bundle's members
  std::vector<std::string> errors;    // problems of the bundle file
};

// <project>/<kind>.json for the kinds that may keep their definitions in
// one root file (ai, models, sounds, prefabs, effects, materials,
// particles), when it is a plain file: not a folder, not a link.
std::optional<std::filesystem::path> data_file_path(const std::filesystem::path& project, std::string_view kind);

// A definition file's text without a byte-order mark, the file opened at
// `relative` below the project without following a link. Failures begin
// with the label: "<label>: larger than 8 MB" (not read), "<label>:
// <system error or refusal>", "<label>: the file is larger than 64 MB",
// "<label>: stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& project, const std::filesystem::path& relative,
                                   std::string_view label);

// A project file's text, opened below `folder` without following a link:
// at most 64 MB ("the file is larger than 64 MB"), UTF-8 ("stream did not
// contain valid UTF-8"), a byte-order mark removed; other failures are the
// system's text. Callers add the path they name.
Result<std::string> read_project_text(const std::filesystem::path& folder, std::string_view relative);

// The text of the bundle file <kind>.json under read_text_file's rules and
// the label "<kind>.json", opened without following a link so that the file
// checked is the file read.
Result<std::string> read_bundle_file(const std::filesystem::path& project, std::string_view kind);

// The members of a bundle's object in written order, repeated names
// included, each with the line its name stands on. A text that is not one
// JSON object fails with "<label>: <reader message>".
struct BundleMember {
  std::string name;
  json::Value value;
  std::size_t line = 1;
};
Result<std::vector<BundleMember>> read_bundle_members(std::string_view label, std::string_view text);

// The members that name definitions: a name of 1 to 64 ASCII letters,
// digits, "_" or "-" ("<label> line <n>: <name> cannot be a name; use
// letters, digits, _ or -"), given once ("<label> line <n>: <name> is
// defined twice"; the first stays). Each kept member's text is its value as
// compact JSON.
struct BundleEntry {
  std::string name;
  std::string text;
  json::Value value;
  std::size_t line = 1;
};
struct BundleEntries {
  std::vector<BundleEntry> entries;
  std::vector<std::string> errors;
};
Result<BundleEntries> parse_bundle_entries(std::string_view label, std::string_view text);

// One listed file of the kind's folder as an entry, its text read.
ContentEntry read_content_file(const std::filesystem::path& project, std::string_view kind,
                               const std::filesystem::path& file);

// The kind's definitions: one entry per listed file (`files`, the kind
// folder's .json files in listing order), then the bundle's members. A
// member whose name is also a file's asset name or stem is dropped with
// "<member label>: <name> is also <file label>; keep one of them", the
// file winning.
DataBundle load_data_bundle(const std::filesystem::path& project, std::string_view kind,
                            const std::vector<std::filesystem::path>& files);

}  // namespace hv::play
