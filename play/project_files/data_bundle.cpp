/*
 * Gathers the definitions of one kind of content from two sources, the single files a caller lists
 * and one bundle file in the project folder, into a list of entries and a list of errors.
 * load_data_bundle takes the files first, then the bundle, whose text is size-checked and decoded,
 * split into members with line numbers, and filtered by name. A problem with one member is
 * recorded and the others go on, while a bundle that cannot be read or parsed adds one error and
 * no entries.
 */
#include "play/project_files/data_bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "json/files/text_file.h"
#include "json/read/messages.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/project_files/project_path.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// The limit counts bytes, and a letter outside ASCII fails because its bytes fall in none of the
// ranges.
bool is_entry_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

Status over_text_limit() { return fail("the file is larger than " + std::to_string(json::kBundleTextLimit >> 20) + " MB"); }

// A read file's bytes as text: at most 64 MB, UTF-8, without a byte-order
// mark; failures are the reason alone.
Result<std::string> checked_text(Result<std::string> bytes) {
  if (!bytes) return bytes;
  // The size is tested before the encoding: a read that stops just past the limit can cut a
  // character in half, and the other order would then report a large file as malformed text.
  if (bytes->size() > json::kBundleTextLimit) return std::unexpected(over_text_limit().error());
  if (!json::is_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  if (bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  return bytes;
}

Result<std::string> checked_text(Result<std::string> bytes, std::string_view label) {
  Result<std::string> text = checked_text(std::move(bytes));
  if (!text) return fail(std::string(label) + ": " + text.error().message);
  return text;
}

std::string too_large(std::string_view label) {
  return std::string(label) + ": larger than " + std::to_string(kContentFileLimit >> 20) + " MB";
}

}  // namespace

// Only the listed kinds can form a path here, so other text in kind gives nothing. symlink_status
// does not follow links, so a bundle that is a link counts as absent, as does a folder of that
// name.
std::optional<fs::path> data_file_path(const fs::path& project, std::string_view kind) {
  static constexpr std::string_view kinds[] = {"ai", "models", "sounds", "prefabs", "effects", "materials", "particles"};
  if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds)) return std::nullopt;
  fs::path path = project / (std::string(kind) + ".json");
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
  return path;
}

Result<std::string> read_text_file(const fs::path& project, const fs::path& relative, std::string_view label) {
  // Opened in the step that checks the path, so the file checked is the
  // file read, whatever is swapped in between.
  Result<ProjectFile> file = open_project_file(project, relative.native(), ProjectLinks::none);
  if (!file) return fail(std::string(label) + ": " + file.error().message);
  struct stat st {};
  // fstat asks the open descriptor, so the size belongs to the very file read below. If the call
  // fails, the size test in checked_text still applies.
  if (::fstat(file->fd(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kContentFileLimit)
    return fail(too_large(label));
  // One byte past the limit is enough for checked_text to tell a file of exactly the limit from a
  // longer one.
  return checked_text(file->read(json::kBundleTextLimit + 1), label);
}

Result<std::string> read_project_text(const fs::path& folder, std::string_view relative) {
  Result<ProjectFile> file = open_project_file(folder, relative, ProjectLinks::none);
  if (!file) return std::unexpected(file.error());
  // Refused by its size alone, before 64 MB are read for nothing.
  struct stat st {};
  if (::fstat(file->fd(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > json::kBundleTextLimit)
    return std::unexpected(over_text_limit().error());
  return checked_text(file->read(json::kBundleTextLimit + 1));
}

Result<std::string> read_bundle_file(const fs::path& project, std::string_view kind) {
  const std::string label = std::string(kind) + ".json";
  return read_text_file(project, label, label);
}

Result<std::vector<BundleMember>> read_bundle_members(std::string_view label, std::string_view text) {
  json::Failure failure;
  json::TextReader in(text, failure);
  std::vector<BundleMember> members;
  auto read = [&]() {
    if (in.peek() != '{') return json::fail_invalid_type(in, "an object of name: definition", json::Dialect::Value);
    std::size_t line = 0;
    auto at_key = [&](std::string_view) {
      line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + in.index(), '\n'));
      return true;
    };
    auto value = [&](std::string_view key) {
      BundleMember member{std::string(key), {}, line};
      if (!in.parse_value(member.value)) return false;
      members.push_back(std::move(member));
      return true;
    };
    return in.read_object(at_key, value) && in.finish();
  };
  if (!read()) return fail(std::string(label) + ": " + json::describe(text, failure));
  return members;
}

Result<BundleEntries> parse_bundle_entries(std::string_view label, std::string_view text) {
  Result<std::vector<BundleMember>> members = read_bundle_members(label, text);
  if (!members) return std::unexpected(members.error());
  BundleEntries out;
  std::set<std::string, std::less<>> seen;
  for (BundleMember& m : *members) {
    const std::string where = std::string(label) + " line " + std::to_string(m.line) + ": ";
    if (!is_entry_name(m.name)) {
      out.errors.push_back(where + quote(m.name) + " cannot be a name; use letters, digits, _ or -");
      continue;
    }
    // The first definition is kept and a repeat is only reported, so the names in entries are
    // unique. load_data_bundle relies on that when it looks for clashes among the files alone.
    if (!seen.insert(m.name).second) {
      out.errors.push_back(where + quote(m.name) + " is defined twice");
      continue;
    }
    BundleEntry entry;
    entry.name = std::move(m.name);
    // The text is written out from the parsed value, so its layout need not match the bundle's. It
    // must be made before the next line moves the value away.
    entry.text = json::to_text(m.value);
    entry.value = std::move(m.value);
    entry.line = m.line;
    out.entries.push_back(std::move(entry));
  }
  return out;
}

// For the kind "sounds", sounds/ui/click.json gets the asset name "ui/click" and the stem "click".
// A file that cannot be read still yields an entry, with the failure held in its text.
ContentEntry read_content_file(const fs::path& project, std::string_view kind, const fs::path& file) {
  ContentEntry entry{.text = std::string()};
  entry.file_label = relative_slash_path(project, file);
  entry.asset_name = relative_slash_path(project / std::string(kind), file);
  if (entry.asset_name.ends_with(".json")) entry.asset_name.resize(entry.asset_name.size() - 5);
  const std::string name = lossy_utf8(file.filename().string());
  const std::size_t dot = name.rfind('.');
  entry.file_stem = dot == std::string::npos ? name : name.substr(0, dot);
  entry.text = read_text_file(project, file.lexically_relative(project), entry.file_label);
  entry.path = file;
  return entry;
}

DataBundle load_data_bundle(const fs::path& project, std::string_view kind, const std::vector<fs::path>& files) {
  DataBundle out;
  for (const fs::path& file : files) out.entries.push_back(read_content_file(project, kind, file));
  const std::optional<fs::path> bundle = data_file_path(project, kind);
  if (!bundle) return out;
  const std::string label = std::string(kind) + ".json";
  Result<std::string> text = read_bundle_file(project, kind);
  if (!text) {
    out.errors.push_back(text.error().message);
    return out;
  }
  Result<BundleEntries> parsed = parse_bundle_entries(label, *text);
  if (!parsed) {
    out.errors.push_back(parsed.error().message);
    return out;
  }
  out.errors = std::move(parsed->errors);
  // Taken before bundle entries are appended, so the search below covers file entries alone. Its
  // iterators are made anew for each member because push_back can move the vector's storage.
  const std::size_t files_count = out.entries.size();
  for (BundleEntry& e : parsed->entries) {
    const std::string member_label = label + " (" + e.name + ", line " + std::to_string(e.line) + ")";
    const auto twin = std::find_if(out.entries.begin(), out.entries.begin() + static_cast<std::ptrdiff_t>(files_count),
                                   [&](const ContentEntry& f) { return f.asset_name == e.name || f.file_stem == e.name; });
    // The stem counts too: a member named "click" clashes with sounds/ui/click.json although that
    // file's asset name is "ui/click". The file's entry stays and the member is dropped with an
    // error.
    if (twin != out.entries.begin() + static_cast<std::ptrdiff_t>(files_count)) {
      out.errors.push_back(member_label + ": " + quote(e.name) + " is also " + twin->file_label +
                           "; keep one of them");
      continue;
    }
    out.entries.push_back(ContentEntry{.text = std::move(e.text),
                                       .asset_name = e.name,
                                       .file_stem = e.name,
                                       .file_label = member_label,
                                       .path = *bundle,
                                       .from_bundle = true});
  }
  return out;
}

}  // namespace hv::play
