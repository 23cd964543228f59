/*
 * Keeps the player's settings as a map from key to JSON value, reads and writes it as one file,
 * and hands the saved bindings to the engine's action map. Both load and set pass an entry through
 * validate before storing it, so a file and a script meet the same rules. load gathers refusals
 * into one message and goes on, while set returns its refusal and changes nothing. set and remove
 * raise the dirty flag, and save acts on that flag and lowers it after a successful write.
 */
#include "play/settings/player_settings.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "json/files/save.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// Counted in bytes, not characters: 64 bytes hold only 32 characters of two bytes each.
constexpr std::size_t kMaxKeyBytes = 64;
constexpr std::string_view kBuses[] = {"master", "music", "sfx", "voice", "ui"};

// No character below U+0020 and none from U+007F to U+009F.
bool has_control_character(std::string_view key) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < key.size()) {
      // Only the pair counts. A byte from 80 to 9F after another lead byte belongs to an ordinary
      // character, as in U+00C0, which is C3 80.
      auto next = static_cast<unsigned char>(key[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::unexpected<Error> takes(std::string_view key, std::string_view expected, const json::Value& value) {
  return fail("setting " + quote(key) + " takes " + std::string(expected) + ", not " +
              json::to_text(value));
}

bool is_window(const json::Value& v) {
  if (!v.is_array() || v.size() != 2) return false;
  for (const json::Value& side : v.items()) {
    // The kind is tested before the unsigned number is read, so strings and negative numbers never
    // reach the range test. Both ends are allowed: 320 passes, 319 does not.
    if (side.kind() != json::Kind::PosInt) return false;
    std::uint64_t n = side.number().u;
    if (n < 320 || n > 7680) return false;
  }
  return true;
}

bool is_bindings(const json::Value& v) {
  if (!v.is_object()) return false;
  for (const json::Member& m : v.members()) {
    // An empty map passes, but one action with an empty list refuses the whole "bindings" entry,
    // not just that action.
    if (!m.value.is_array() || m.value.empty()) return false;
    for (const json::Value& input : m.value.items())
      if (!input.is_string()) return false;
  }
  return true;
}

// Where each top-level key first appears in the (valid) text: a parsed object
// holds its members by key, but refusals are reported in file order.
std::map<std::string, std::size_t, std::less<>> key_order(std::string_view text) {
  std::map<std::string, std::size_t, std::less<>> order;
  json::Failure failure;
  json::TextReader in(text, failure);
  if (in.peek() != '{') return order;
  (void)in.read_object(
      [&](std::string_view key) {
        // The size before the insert is the next free position, and emplace leaves a repeated key
        // at its first one: keys b, a, b give b 0 and a 1.
        order.emplace(std::string(key), order.size());
        return true;
      },
      [&](std::string_view) { return in.skip_value(); });
  return order;
}

}  // namespace

Status PlayerSettings::validate(std::string_view key, const json::Value& value) {
  if (key.empty() || key.size() > kMaxKeyBytes || has_control_character(key))
    return fail("setting " + quote(key) + ": a key is 1 to " + std::to_string(kMaxKeyBytes) +
                " characters with no control characters");
  if (key == "vsync" || key == "fullscreen") {
    if (!value.is_bool()) return takes(key, "true or false", value);
  } else if (key == "window") {
    if (!is_window(value)) return takes(key, "[width, height], each 320 to 7680", value);
  } else if (key == "quality") {
    std::string_view q = value.as_string();
    bool ok = value.is_string() && (q == "auto" || q == "low" || q == "medium" || q == "high" || q == "ultra");
    if (!ok) return takes(key, "\"auto\", \"low\", \"medium\", \"high\" or \"ultra\"", value);
  } else if (key == "bindings") {
    if (!is_bindings(value)) return takes(key, "a map of action to a list of input names", value);
  } else if (key.starts_with("volume.")) {
    // Drops the seven characters of "volume.", so "volume.sfx" leaves "sfx" and a bare "volume."
    // leaves nothing.
    std::string_view bus = key.substr(7);
    if (bus.empty()) return fail("setting " + quote(key) + ": name the bus, like volume.master");
    bool known = false;
    for (std::string_view b : kBuses) known = known || b == bus;
    if (!known) return fail("setting " + quote(key) + ": the buses are master, music, sfx, voice and ui");
    // Written as "not inside the range" so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!value.is_number() || !(value.as_double() >= 0.0 && value.as_double() <= 1.0))
      return takes(key, "a number from 0 to 1", value);
  }
  // A key that matched no case above arrives here with its value unchecked; this is how scripts
  // can keep entries of their own.
  return {};
}

PlayerSettings::Loaded PlayerSettings::load(const fs::path& file) {
  Loaded out;
  out.settings.path = file;
  auto text = read_file(file);
  if (!text) {
    // A missing file is the normal first run: the settings stay empty and read stays a success.
    // Other read errors are reported.
    if (!is_not_found(text.error())) out.read = fail(file.string() + ": " + text.error().message);
    return out;
  }
  auto parsed = json::parse(*text);
  if (!parsed) {
    out.read = fail(file.string() + ": " + parsed.error().message + ", ignored");
    return out;
  }
  if (!parsed->is_object()) {
    out.read = fail(file.string() + ": not a JSON object, ignored");
    return out;
  }
  std::vector<std::pair<std::size_t, std::string>> refused;
  std::map<std::string, std::size_t, std::less<>> order;
  for (json::Member& m : parsed->members()) {
    if (Status ok = validate(m.name(), m.value); !ok) {
      // Finding the order means reading the text a second time, so it is done only once an entry
      // has been refused.
      if (order.empty()) order = key_order(*text);
      auto at = order.find(m.name());
      // A name that is not in the order gets a position after all known ones and so is reported
      // last.
      refused.emplace_back(at == order.end() ? order.size() : at->second, std::move(ok.error().message));
      continue;
    }
    // dirty stays false here, so refused entries remain in the file until a later change makes
    // save rewrite it without them.
    out.settings.values.emplace(std::string(m.name()), std::move(m.value));
  }
  if (!refused.empty()) {
    std::stable_sort(refused.begin(), refused.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string joined;
    for (const auto& [at, message] : refused) joined += (joined.empty() ? "" : "; ") + message;
    out.read = fail(file.string() + ": ignored " + joined);
  }
  return out;
}

Status PlayerSettings::save(PlayerSettings& s) {
  // Having nothing to write counts as success. Without a path the dirty flag stays up.
  if (!s.dirty || !s.path) return {};
  json::Value obj = json::Value::object();
  for (const auto& [key, value] : s.values) obj.set(key, value);
  // The error names the file: "<path>: <reason>". A failed write keeps the
  // settings marked, so the next save tries again.
  Status saved = json::save_json_atomic(*s.path, obj);
  if (saved) s.dirty = false;
  return saved;
}

Status PlayerSettings::set(std::string_view key, json::Value value) {
  if (Status ok = validate(key, value); !ok) return ok;
  auto it = values.find(key);
  if (it != values.end()) {
    // Returning before dirty is raised means that a script setting the same value over and over
    // causes no write.
    if (it->second == value) return {};
    it->second = std::move(value);
  } else {
    values.emplace(std::string(key), std::move(value));
  }
  dirty = true;
  return {};
}

void PlayerSettings::remove(std::string_view key) {
  auto it = values.find(key);
  if (it == values.end()) return;
  values.erase(it);
  dirty = true;
}

// The pointer leads into the map: set changes the value behind it in place, and remove of that key
// leaves it dangling.
const json::Value* PlayerSettings::find(std::string_view key) const {
  auto it = values.find(key);
  return it == values.end() ? nullptr : &it->second;
}

std::vector<std::string> PlayerSettings::apply_bindings(engine::ActionMap& map) const {
  std::vector<std::string> skipped;
  const json::Value* bindings = find("bindings");
  // values is public, so an entry put there directly may not have passed validate; the shape is
  // checked again here.
  if (!bindings || !bindings->is_object()) return skipped;
  for (const json::Member& m : bindings->members()) {
    // What is not a string is left out; what is not a list binds nothing,
    // which the map refuses as an action without inputs.
    std::vector<std::string> names;
    for (const json::Value& v : m.value.items())
      if (v.is_string()) names.emplace_back(v.as_string());
    if (auto bound = engine::parse_action_binds(map, m.name(), names); !bound)
      skipped.push_back("settings.json: saved binding skipped: " + bound.error().message());
  }
  return skipped;
}

std::string game_folder_name(const fs::path& path) {
  fs::path p = path;
  // A trailing separator leaves an empty last part; the folder is the one before.
  if (!p.empty() && !p.has_filename()) p = p.parent_path();
  std::string name = p.filename().string();
  // "/work/my-game/" gives "my-game", while "/" and ".." give "game", so the result is never empty
  // or a step that would lead out of the parent folder.
  if (name.empty() || name == "." || name == ".." || p == p.root_path()) return "game";
  return lossy_utf8(name);
}

}  // namespace hv::play
