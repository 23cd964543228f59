#pragma once
// The cell streaming state of the scene in force: which cells are loaded,
// being read, spawning, unloading or kept, what the cells command forces,
// the link to the reader thread and the timing counters. Owned by the
// thread that runs the game; the reader thread shares only the two
// channels. The steps that work on it are in play/cells/.

#include <compare>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "play/scene/cells_desc.h"

namespace hv {
template <class T>
class Channel;
}

namespace hv::play {

// A cell's coordinate; ordered by x, then z.
struct CellKey {
  int32_t x = 0;
  int32_t z = 0;
  auto operator<=>(const CellKey&) const = default;
};

struct CellKeyHash {
  std::size_t operator()(const CellKey& k) const {
    return std::hash<uint64_t>()((uint64_t(uint32_t(k.x)) << 32) | uint32_t(k.z));
  }
};

// One cell file to read. The reader opens `label` below `project` itself,
// so the file checked is the file read.
struct CellRequest {
  std::filesystem::path project;
  std::string label;  // "<dir>/<x>_<z>.json", also the name in messages
  CellKey cell;
  float size = 128;
};

// What the reader made of one request: the accepted entities with their
// places in the file (refused ones leave gaps), one text per problem, and
// whether the file exists at all.
struct CellResult {
  std::vector<std::pair<uint64_t, engine::EntityDesc>> entities;
  std::vector<std::string> errors;
  CellKey cell;
  bool existed = false;
};

// The streaming side's ends of the reader thread's channels. Dropping it
// closes both, which ends the thread once it has finished the request at
// hand.
class CellReaderLink {
 public:
  CellReaderLink(std::shared_ptr<Channel<CellRequest>> requests, std::shared_ptr<Channel<CellResult>> results);
  CellReaderLink(CellReaderLink&& other) noexcept = default;
  CellReaderLink& operator=(CellReaderLink&& other) noexcept;
  CellReaderLink(const CellReaderLink&) = delete;
  CellReaderLink& operator=(const CellReaderLink&) = delete;
  ~CellReaderLink();

  // False once the thread has ended; the request is dropped.
  bool send(CellRequest request) const;
  // A waiting result, without waiting.
  std::optional<CellResult> try_recv() const;
  const std::shared_ptr<Channel<CellRequest>>& requests() const { return requests_; }
  const std::shared_ptr<Channel<CellResult>>& results() const { return results_; }

 private:
  void close();
  std::shared_ptr<Channel<CellRequest>> requests_;
  std::shared_ptr<Channel<CellResult>> results_;
};

// One cell being loaded: its descriptions still to spawn, front first.
struct PendingSpawn {
  std::string label;  // the cell file's label, or "kept state of cell <x>_<z>"
  std::deque<std::pair<uint64_t, engine::EntityDesc>> entities;
  CellKey cell;
  uint64_t total = 0;  // descriptions queued when the record was made
  bool fresh = false;  // from the cell file, with no kept state
};

// One cell being unloaded: its live entities still to capture and remove.
struct PendingRemoval {
  std::deque<engine::EntityId> ids;
  std::vector<engine::EntityDesc> captured;
  CellKey cell;
  bool was_loaded = false;
};

// What a cell held when it left. `from_file`: captured from a loaded cell,
// so it stands in for the cell file, which is not read again; otherwise
// entities that wandered in, spawned after the file's own.
struct Kept {
  std::vector<engine::EntityDesc> entities;
  bool from_file = false;
};

// A cell finished loading (count = descriptions queued) or unloading
// (count = descriptions captured).
struct CellEvent {
  CellKey cell;
  uint64_t count = 0;
  bool loaded = false;
  bool operator==(const CellEvent&) const = default;
};

struct CellStreaming {
  std::optional<CellReaderLink> reader;  // none until the first file read
  std::deque<PendingSpawn> spawn_queue;
  std::deque<PendingRemoval> removal_queue;
  std::vector<CellEvent> events;  // this tick's
  std::optional<CellsDesc> settings;  // the scene's cells block
  std::unordered_set<CellKey, CellKeyHash> pending_reads;
  std::unordered_map<CellKey, Kept, CellKeyHash> kept;
  std::unordered_set<engine::EntityId> scene_entities;  // spawned from the scene's own list
  std::unordered_set<engine::EntityId> cell_entities;   // spawned by streaming, not yet removed
  std::set<CellKey> loaded;  // marked when queued, so possibly still spawning
  std::set<CellKey> forced_in;
  std::set<CellKey> forced_out;
  std::set<CellKey> waiting_for_reset;  // their file changed while they had state
  float last_apply_ms = 0;
  float worst_apply_ms = 0;
  uint32_t ticks_over_budget = 0;
  uint32_t last_apply_units = 0;
  uint64_t ticks = 0;
  bool stopped = false;

  // Streaming runs, and cells take part in saving, only while this holds.
  bool active() const { return settings.has_value() && !stopped; }
  // Marked loaded and no longer spawning.
  bool is_loaded(CellKey cell) const;
};

}  // namespace hv::play
