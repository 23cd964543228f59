#pragma once
// A game's saves folder and its write budget: writing and reading slot
// files within the size, slot-count and rate limits, the slot listing,
// and deleting slots. One store is made at each project load; every handle
// on it draws on the same budget.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

inline constexpr uint64_t kSaveFileLimit = uint64_t{64} << 20;
inline constexpr std::size_t kSaveSlotLimit = 100;
inline constexpr uint64_t kSaveBudgetBytes = uint64_t{256} << 20;
inline constexpr std::chrono::seconds kSaveBudgetWindow{60};

// The bytes saves wrote in the current minute. The window opens with its
// first save; the first save a whole minute later opens the next.
class SaveBudget {
 public:
  using Clock = std::chrono::steady_clock;
  // Counts `bytes` at `now`, or refuses them, counting nothing, with "saves
  // wrote over 256 MB in the last minute; save less often".
  Status charge(uint64_t bytes, Clock::time_point now);

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> window_start_;
  uint64_t window_bytes_ = 0;
};

// One entry of the slot listing; `error` says why the file could not be
// read or parsed.
struct SlotInfo {
  std::string slot;
  uint64_t saved_at = 0;
  uint32_t game_version = 0;
  std::string scene;
  std::optional<std::string> error;
  bool operator==(const SlotInfo&) const = default;
};

// The entry as the saves command and save_slots() show it: slot, saved_at,
// game_version, scene, and error only when there is one.
json::Value slot_info_json(const SlotInfo& info);

// What a save wrote: the slot file's path and the text's length.
struct WrittenSave {
  std::filesystem::path path;
  uint64_t size = 0;
};

class SaveStore {
 public:
  SaveStore() : budget_(std::make_shared<SaveBudget>()) {}
  // A store of that folder with a fresh budget.
  explicit SaveStore(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  SaveBudget& budget() const { return *budget_; }

  // The slot names, ascending by their bytes.
  std::vector<std::string> names() const;
  // Every slot with its save's summary: newest first, equal times by name,
  // so unreadable files (time 0) come last.
  std::vector<SlotInfo> slots() const;
  // Whether the slot's file is a regular file; a bad name is the error.
  Result<bool> exists(std::string_view slot) const;
  // Deletes `<slot>.json` and then `<slot>.prev.json` when there is one.
  Status remove(std::string_view slot) const;

  // Writes a save's text to the slot within the limits, through
  // `<slot>.json.tmp`; the slot's former file becomes `<slot>.prev.json`.
  // The slot file exists throughout when it existed before.
  Result<WrittenSave> write(std::string_view slot, std::string_view text,
                            SaveBudget::Clock::time_point now = SaveBudget::Clock::now()) const;
  // Reads the slot's file and checks its `format` and `game_version`
  // (which may not pass `game_version`); answers the parsed document and
  // the file's path.
  struct ReadSave {
    json::Value document;
    std::filesystem::path path;
    uint32_t game_version = 0;
  };
  Result<ReadSave> read(std::string_view slot, uint32_t game_version) const;

 private:
  std::filesystem::path folder_;
  std::shared_ptr<SaveBudget> budget_;
};

}  // namespace hv::play
