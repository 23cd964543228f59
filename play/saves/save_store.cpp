/*
 * Keeps saves as JSON files in one folder and limits their size, number and write rate. A write
 * passes the name, size, slot-count and budget checks in that order, stages the new text, puts the
 * old file at its previous name and only then swaps the new one in. A read checks size, encoding,
 * syntax, format and game version before it hands the document out. The listing is more lenient: a
 * file that cannot be read or parsed becomes an entry with an error.
 */
#include "play/saves/save_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "engine/text/lookup_errors.h"
#include "json/files/text_file.h"
#include "json/text/reader.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "play/saves/save_file.h"
#include "play/saves/save_slots.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

std::unexpected<Error> at_path(const fs::path& path, std::string_view message) {
  return fail(path.string() + ": " + std::string(message));
}

std::unexpected<Error> at_path_errno(const fs::path& path, int err) { return at_path(path, system_error_text(err)); }

// lstat looks at the name itself, so a symbolic link is no plain file here, even one that points
// to a regular file.
bool is_plain_file(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Puts the slot's current file at `prev` while the slot keeps it: a second
// link when the file system has them, else a copy, renamed over the older
// copy so that `prev` too is always whole. Nothing at the staging name is
// followed: link() never writes through one, and the copy is an AtomicFile.
Status keep_previous(const fs::path& slot_file, const fs::path& prev) {
  // link() fails when its new name already exists, so a leftover staging file has to go first;
  // finding none is fine.
  const fs::path staging = prev.string() + ".tmp";
  ::unlink(staging.c_str());
  if (::link(slot_file.c_str(), staging.c_str()) != 0) {
    Result<std::string> bytes = read_file(slot_file);
    if (!bytes) return at_path(prev, bytes.error().message);
    if (Status s = write_file_atomic(prev, *bytes); !s) return at_path(prev, s.error().message);
    return {};
  }
  if (::rename(staging.c_str(), prev.c_str()) != 0) {
    // Taken before the unlink, which may overwrite errno.
    const int err = errno;
    ::unlink(staging.c_str());
    return at_path_errno(prev, err);
  }
  return {};
}

// A whole number from 0 to 4294967295 under `key`, or "missing or bad "key"".
Result<uint32_t> document_u32(const json::Value& doc, const fs::path& path, std::string_view key) {
  const json::Value* v = doc.find(key);
  // The kind is tested before the number is read as unsigned. 4294967295 passes and 4294967296 is
  // refused, so the cast below loses nothing.
  if (!v || v->kind() != json::Kind::PosInt || v->number().u > 0xFFFFFFFFu)
    return at_path(path, "missing or bad \"" + std::string(key) + "\"");
  return static_cast<uint32_t>(v->number().u);
}

std::string newer_text(const fs::path& path, std::string_view what, uint32_t found, uint32_t supported) {
  return engine::error_text(engine::SaveSlotError{
      engine::save_slot_error::Newer{path.string(), std::string(what), found, supported}});
}

}  // namespace

Status SaveBudget::charge(uint64_t bytes, Clock::time_point now) {
  // Held over the window reset, the test and the addition, so two threads cannot both pass on the
  // same remaining bytes.
  std::lock_guard lock(mutex_);
  if (!window_start_ || now - *window_start_ >= kSaveBudgetWindow) {
    window_start_ = now;
    window_bytes_ = 0;
  }
  // Four saves of 64 MB bring the count to exactly 256 MB and pass; a fifth would make 320 MB and
  // is refused until 60 seconds after the window opened.
  if (window_bytes_ + bytes > kSaveBudgetBytes)
    return fail("saves wrote over " + std::to_string(kSaveBudgetBytes >> 20) + " MB in the last minute; save less often");
  window_bytes_ += bytes;
  return {};
}

json::Value slot_info_json(const SlotInfo& info) {
  json::Value out = json::Value::object();
  out.set("slot", json::Value(info.slot));
  out.set("saved_at", json::Value(info.saved_at));
  out.set("game_version", json::Value(info.game_version));
  out.set("scene", json::Value(info.scene));
  if (info.error) out.set("error", json::Value(*info.error));
  return out;
}

// Copies of the store copy this pointer and so share one count; it also lets the const write()
// charge the budget.
SaveStore::SaveStore(fs::path folder) : folder_(std::move(folder)), budget_(std::make_shared<SaveBudget>()) {}

std::vector<std::string> SaveStore::names() const { return save_slot_names(folder_); }

std::vector<SlotInfo> SaveStore::slots() const {
  std::vector<SlotInfo> out;
  for (std::string& name : names()) {
    SlotInfo info;
    info.slot = std::move(name);
    const fs::path path = folder_ / (info.slot + ".json");
    Result<std::string> text = read_file(path);
    if (!text) {
      info.error = path.string() + ": " + text.error().message;
    } else if (Result<json::Value> doc = json::parse(*text); !doc) {
      info.error = path.string() + ": " + doc.error().message;
    } else if (doc->is_object()) {
      // A field that is missing or of the wrong kind keeps its default and is no error, so the
      // slot is still listed.
      if (const json::Value* v = doc->find("saved_at"); v && v->kind() == json::Kind::PosInt) info.saved_at = v->number().u;
      if (const json::Value* v = doc->find("game_version"); v && v->kind() == json::Kind::PosInt && v->number().u <= 0xFFFFFFFFu)
        info.game_version = static_cast<uint32_t>(v->number().u);
      if (const json::Value* v = doc->find("scene"); v && v->is_string()) info.scene = std::string(v->as_string());
    }
    out.push_back(std::move(info));
  }
  std::stable_sort(out.begin(), out.end(), [](const SlotInfo& a, const SlotInfo& b) {
    if (a.saved_at != b.saved_at) return a.saved_at > b.saved_at;
    return a.slot < b.slot;
  });
  return out;
}

Result<bool> SaveStore::exists(std::string_view slot) const { return save_slot_exists(folder_, slot); }

Status SaveStore::remove(std::string_view slot) const {
  Result<fs::path> path = save_slot_path(folder_, slot);
  if (!path) return std::unexpected(path.error());
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(no_save_text(folder_, slot));
  if (::unlink(path->c_str()) != 0) return at_path_errno(*path, errno);
  const fs::path prev = folder_ / (std::string(slot) + ".prev.json");
  // A missing previous copy is no failure. An error from here means the slot's own file is already
  // gone.
  if (::lstat(prev.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(prev.c_str()) != 0)
    return at_path_errno(prev, errno);
  return {};
}

Result<WrittenSave> SaveStore::write(std::string_view slot, std::string_view text,
                                     SaveBudget::Clock::time_point now) const {
  Result<fs::path> path = save_slot_path(folder_, slot);
  if (!path) return std::unexpected(path.error());
  if (text.size() > kSaveFileLimit)
    return at_path(*path, "the save is " + std::to_string(text.size() >> 20) + " MB; the limit is " +
                              std::to_string(kSaveFileLimit >> 20) + " MB");
  const bool existed = is_plain_file(*path);
  // Only a new slot meets this limit: with 100 slots present, an existing one can still be
  // overwritten.
  if (!existed && names().size() >= kSaveSlotLimit)
    return at_path(*path, "a game keeps at most " + std::to_string(kSaveSlotLimit) + " save slots; delete one first");
  // Charged after the refusals above, so those use up no budget, and before anything is written.
  if (Status charged = budget_->charge(text.size(), now); !charged) return at_path(*path, charged.error().message);
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return at_path(folder_, ec.message());
  // Through "<slot>.json.tmp", made new: a link planted there is removed,
  // never written through.
  Result<AtomicFile> file = AtomicFile::create(*path);
  const fs::path temporary = path->string() + ".tmp";
  if (!file) return at_path(temporary, file.error().message);
  if (Status s = file->write(text); !s) return at_path(temporary, s.error().message);
  // The new text is staged by now, so an error in writing it has returned above with both older
  // files untouched. The old file keeps its name until commit() replaces it.
  if (existed)
    if (Status s = keep_previous(*path, folder_ / (std::string(slot) + ".prev.json")); !s)
      return std::unexpected(s.error());
  if (Status s = file->commit(); !s) return at_path(*path, s.error().message);
  return WrittenSave{*path, text.size()};
}

Result<SaveStore::ReadSave> SaveStore::read(std::string_view slot, uint32_t game_version) const {
  Result<fs::path> path = save_slot_path(folder_, slot);
  if (!path) return std::unexpected(path.error());
  const std::string over = "the file is over " + std::to_string(kSaveFileLimit >> 20) + " MB";
  // Turns an oversized file away before loading it. A failed stat is passed over here, and the
  // read below reports the problem.
  if (struct stat st {}; ::stat(path->c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kSaveFileLimit)
    return at_path(*path, over);
  // One byte past the limit tells a file that grew since its size was read.
  Result<std::string> text = read_file(*path, kSaveFileLimit + 1);
  if (!text) {
    if (is_not_found(text.error())) return fail(no_save_text(folder_, slot));
    return at_path(*path, text.error().message);
  }
  if (text->size() > kSaveFileLimit) return at_path(*path, over);
  if (!json::is_utf8(*text)) return at_path(*path, "stream did not contain valid UTF-8");
  Result<json::Value> doc = json::parse(*text);
  if (!doc) return at_path(*path, doc.error().message);
  if (!doc->is_object()) return at_path(*path, "missing or bad \"format\"");
  // Checked ahead of the game version, so a file of a newer format is reported as newer whatever
  // its other fields hold.
  Result<uint32_t> format = document_u32(*doc, *path, "format");
  if (!format) return std::unexpected(format.error());
  if (*format == 0) return at_path(*path, "format 0 is not known");
  if (*format > kSaveFormat) return fail(newer_text(*path, "format", *format, kSaveFormat));
  Result<uint32_t> version = document_u32(*doc, *path, "game_version");
  if (!version) return std::unexpected(version.error());
  // With `game_version` 3, a save of version 3 or lower is returned along with its version, and
  // one of version 4 is refused as newer.
  if (*version > game_version) return fail(newer_text(*path, "game_version", *version, game_version));
  return ReadSave{std::move(*doc), *path, *version};
}

}  // namespace hv::play
