#pragma once
// What a program that draws takes from the world at the end of each tick.
// The drawing side sits above the engine, so it installs an extraction
// through the start record, as the game installs its hooks; a run without
// a window installs none, and its frames carry nothing for drawing.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/world/entity_record.h"

namespace hv::engine {

class EntityTable;
struct ModelPlayback;

// An entity drawn from a posed copy of its model: its place among the
// frame's entities and the copy's mesh id.
struct PosedSlot {
  uint32_t entity = 0;
  uint32_t mesh = 0;
  bool operator==(const PosedSlot&) const = default;
};

// The entities whose posed copies are drawn, in the order of the playback's
// entries; `out` is refilled.
void posed_mesh_slots(const ModelPlayback& playback, const EntityTable& entities, std::vector<PosedSlot>& out);

// What a tick offers the extraction; valid during the call only.
struct FrameSource {
  std::span<const EntityId> ids;
  std::span<const EntityRecord> records;  // in the order of the ids
  std::span<const PosedSlot> posed;       // meshes drawn in place of the records' own
};

// The drawing side's share of a frame. It stays with the frame while the
// frame is recycled, so that its lists keep their storage from use to use.
class FrameExtract {
 public:
  virtual ~FrameExtract() = default;
};

class FrameExtraction {
 public:
  virtual ~FrameExtraction() = default;
  // Fills the share of one frame, on the simulation thread. `slot` holds
  // what the last fill of this frame made, or nothing.
  virtual void extract(const FrameSource& source, std::unique_ptr<FrameExtract>& slot) const = 0;
};

}  // namespace hv::engine
