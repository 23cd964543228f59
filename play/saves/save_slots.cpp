/*
 * Turns slot names into file paths and lists the slots a folder holds. save_slot_path refuses a
 * bad name before it builds a path, and the listing puts each file's stem through the same check,
 * so a name it returns is accepted as a slot. The no-save message takes its alternatives from that
 * listing.
 */
#include "platform/text/ascii_case.h"
#include "play/saves/save_slots.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "engine/text/lookup_errors.h"
#include "play/project_files/asset_name.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

// CON, PRN, AUX, NUL and COM or LPT with one digit, in any case: names a
// player's system would not give back as files.
bool is_device_name(std::string_view name) {
  for (std::string_view device : std::array<std::string_view, 4>{"con", "prn", "aux", "nul"})
    if (ascii_iequals(name, device)) return true;
  // The length test makes this a match of the full name: "com1" is a device, "com" and "com10" are
  // not.
  if (name.size() == 4 && (ascii_iequals(name.substr(0, 3), "com") || ascii_iequals(name.substr(0, 3), "lpt")))
    return name[3] >= '0' && name[3] <= '9';
  return false;
}

bool is_slot_name(std::string_view name) { return is_asset_name(name) && !is_device_name(name); }

}  // namespace

Result<fs::path> save_slot_path(const fs::path& folder, std::string_view slot) {
  if (!is_slot_name(slot))
    return fail(engine::error_text(engine::SaveSlotError{engine::save_slot_error::BadSlotName{std::string(slot)}}));
  return folder / (std::string(slot) + ".json");
}

Result<bool> save_slot_exists(const fs::path& folder, std::string_view slot) {
  auto path = save_slot_path(folder, slot);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  return fs::is_regular_file(*path, ec);
}

std::vector<std::string> save_slot_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.ends_with(".json")) continue;
    // Drops the five characters of ".json". "a.prev.json" leaves "a.prev", whose dot makes it no
    // slot name, so former copies stay out of the listing.
    std::string stem = file.substr(0, file.size() - 5);
    if (is_slot_name(stem)) names.push_back(std::move(stem));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string no_save_text(const fs::path& folder, std::string_view slot) {
  return engine::error_text(
      engine::SaveSlotError{engine::save_slot_error::NoSave{std::string(slot), save_slot_names(folder)}});
}

}  // namespace hv::play
