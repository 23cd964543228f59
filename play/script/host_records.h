#pragma once
// The records the script host attaches to its VM, one per type, through
// which native functions reach the game: `HostRecord` (the shared script
// state, the entity variable tables, the data-table cache, the library
// environment and the script object types), `CallBudget` (call_budget.h)
// and `DebuggerRecord`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"
#include "luau/vm/vm.h"
#include "play/script/borrow_cell.h"
#include "play/script/script_state.h"

namespace hv::engine {
class DebugGate;
}

namespace hv::play {

// The script object of a 3-component vector.
struct V3 {
  float x = 0, y = 0, z = 0;
};

// The script object of an entity: its id and nothing else.
struct Ent {
  engine::EntityId id = 0;
};

// One data table as script values: the row ids in file order and the map
// of row id to row.
struct DataTableEntry {
  luau::Value ids;
  luau::Value rows;
};

struct HostRecord {
  SharedScriptState state;
  // The variable table of each scripted entity.
  BorrowCell<std::unordered_map<engine::EntityId, luau::Value>> entity_tables;
  BorrowCell<std::unordered_map<std::string, DataTableEntry>> data_row_cache;
  // The library environment that project loading makes; new script
  // environments fall back to it.
  BorrowCell<std::optional<luau::Value>> env_base;
  luau::UserdataType<V3> v3_type;
  luau::UserdataType<Ent> ent_type;
};

// The host record of `vm`. A VM without one is a fault of the program: it
// stops with "script host". The record asked for last on this thread is
// remembered: every property read and vector operation needs it, and the
// VM's own lookup hashes a type name.
HostRecord& host_record(luau::Vm& vm);
// Forgets the remembered records on every thread; a new script host calls
// it, since its VM may sit where an ended one was.
void forget_host_records();

// ---- the debugger's record ------------------------------------------------------

struct VarEntry {
  std::string name, type, value;
};

struct DebugFrame {
  std::string function;
  std::vector<VarEntry> variables;  // in the order first recorded
  uint32_t depth = 0;               // the call depth of the function's body
  uint32_t line = 0;                // the last line reported; 0 before the first
};

struct StepMode {
  enum class Kind : uint8_t { None, Into, Over, Out };
  Kind kind = Kind::None;
  uint32_t depth = 0;  // over and out
};

// The callback that runs: its script and function names.
struct DebugLocation {
  std::string file;
  std::string hook;
};

struct DebuggerRecord {
  BorrowCell<std::vector<DebugFrame>> frames;  // innermost last
  BorrowCell<std::shared_ptr<engine::DebugGate>> link;
  StepMode step;
  BorrowCell<DebugLocation> location;
};

// Removes the three records from `vm` and drops them, while the VM is still
// open, so that the script values they hold are released first.
void release_host_records(luau::Vm& vm);

// The script value of a vector: a new V3.
luau::VmResult<luau::Value> vec3_value(luau::Vm& vm, engine::Vec3 v);
// The script value of an entity, only its id: the one value kept per
// entity while scripts hold it (the natives' push_entity gives the same),
// so an entity is the same value whichever native or callback gave it.
luau::VmResult<luau::Value> entity_value(luau::Vm& vm, engine::EntityId id);

}  // namespace hv::play
