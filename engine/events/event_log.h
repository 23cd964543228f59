#pragma once
// Layer 1 of the engine: the event log and its records, which every layer
// above writes or reads.
//
// The engine's bounded log of world events, followed by outside tools by
// sequence number. Five systems (stats, navigation, AI, animation, sky) keep
// per-tick lists of their own that scripts read; the log copies what is new
// in them when collecting. Everything else is pushed directly. Only the
// simulation thread touches it.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/world/entity_record.h"

namespace hv::engine {

inline constexpr uint8_t kStatMin = 0, kStatMax = 1, kStatExpired = 2;

struct StatEvent {
  EntityId entity = 0;
  std::string name;  // the stat's or the effect's
  uint8_t event = kStatMin;
  bool operator==(const StatEvent&) const = default;
};
struct NavEvent {
  EntityId entity = 0;
  bool arrived = true;  // false: unreachable
  bool operator==(const NavEvent&) const = default;
};
struct AiEvent {
  EntityId entity = 0;
  std::string from, to, reason;
  bool operator==(const AiEvent&) const = default;
};
struct AnimEvent {
  EntityId entity = 0;
  std::string event;  // the marker's name, or "detached"
  std::string clip;   // empty for "detached"
  bool operator==(const AnimEvent&) const = default;
};
// Either the hour turned (weather empty) or a weather finished blending in.
struct SkyEvent {
  std::optional<uint32_t> hour;
  std::string weather;
  bool operator==(const SkyEvent&) const = default;
};
struct QuestEvent {
  std::string quest, event, stage;
  bool operator==(const QuestEvent&) const = default;
};
struct InventoryEvent {
  std::string container, item, event;
  uint32_t count = 0;
  bool operator==(const InventoryEvent&) const = default;
};
struct CellEvent {
  int32_t x = 0, z = 0;
  bool loaded = true;
  uint64_t entities = 0;
  bool operator==(const CellEvent&) const = default;
};
struct UiEvent {
  std::string screen, id;
  std::optional<uint64_t> index;  // only inside lists
  bool operator==(const UiEvent&) const = default;
};
struct PrintEvent {
  std::string text;
  bool operator==(const PrintEvent&) const = default;
};
struct ErrorEvent {
  std::string message;
  bool operator==(const ErrorEvent&) const = default;
};
struct DebugEvent {
  std::string event;  // "paused" or "resumed"
  std::string file;
  uint32_t line = 0;
  bool operator==(const DebugEvent&) const = default;
};

// The kind's position is its number; the names are those of the `events`
// command and its filters.
using EngineEvent = std::variant<StatEvent, NavEvent, AiEvent, AnimEvent, SkyEvent, QuestEvent,
                                 InventoryEvent, CellEvent, UiEvent, PrintEvent, ErrorEvent, DebugEvent>;
inline constexpr std::array<std::string_view, 12> kEventKindNames = {
    "stat", "nav", "ai", "anim", "sky", "quest", "inventory", "cell", "ui", "print", "error", "debug"};

struct EventRecord {
  EngineEvent event;
  uint64_t seq = 0;   // 1 for the first record ever pushed, no gaps
  uint64_t tick = 0;  // the engine's tick when pushed
};

// The per-tick lists that scripts read as stat_events(), nav_events(),
// ai_events(), anim_events() and sky_events(); the world tick empties them.
struct TickEventLists {
  std::vector<StatEvent> stat;
  std::vector<NavEvent> nav;
  std::vector<AiEvent> ai;
  std::vector<AnimEvent> anim;
  std::vector<SkyEvent> sky;
};

// One page read after a sequence number.
struct EventPage {
  std::vector<const EventRecord*> records;
  uint64_t dropped = 0;  // records after `since` the ring already lost
  uint64_t next = 0;     // where the next read should start
  bool more = false;     // matching records were left for the next read
};

struct EngineEventLog {
  std::deque<EventRecord> ring;  // oldest first
  uint64_t capacity = 10000;
  uint64_t next_seq = 1;
  // How many entries of each collected list are in the log: stat, nav, ai, anim, sky.
  std::array<uint64_t, 5> cursors{};

  // Appends a record stamped with the next sequence number and `tick`,
  // dropping the oldest first when the log is full.
  void push(EngineEvent event, uint64_t tick);
  // Copies the entries of the lists that are new since the last call; a list
  // that was emptied and refilled shorter than its cursor counts from its start.
  void collect(const TickEventLists& lists, uint64_t tick);
  // One `ui` record per click, in order; the list is left as it is.
  void push_ui_events(const std::vector<UiEvent>& clicks, uint64_t tick);

  uint64_t newest_seq() const { return next_seq - 1; }
  uint64_t oldest_seq() const { return next_seq - ring.size(); }

  // The records after `since` of the kinds set in `kinds` (bit = kind
  // number), at most `limit` of them.
  EventPage read(uint64_t since, uint64_t limit, uint32_t kinds) const;
};

inline constexpr uint32_t kAllEventKinds = (1u << kEventKindNames.size()) - 1;

}  // namespace hv::engine
