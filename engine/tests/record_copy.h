#pragma once
// An extraction for the tests: each frame keeps a copy of the entity
// records as they were published, posed meshes in place, where a window's
// extraction makes its own instances.

#include <memory>
#include <vector>

#include "engine/sim/frame_mailbox.h"

namespace hv::engine::testing {

struct RecordCopy final : FrameExtract {
  std::vector<EntityRecord> records;
  std::vector<EntityId> ids;
  std::vector<PosedSlot> posed;
  int fills = 0;  // how many ticks filled this share
};

struct RecordCopyExtraction final : FrameExtraction {
  void extract(const FrameSource& source, std::unique_ptr<FrameExtract>& slot) const override {
    if (!slot) slot = std::make_unique<RecordCopy>();
    auto& copy = dynamic_cast<RecordCopy&>(*slot);
    copy.records.assign(source.records.begin(), source.records.end());
    copy.ids.assign(source.ids.begin(), source.ids.end());
    copy.posed.assign(source.posed.begin(), source.posed.end());
    for (const PosedSlot& p : source.posed) copy.records.at(p.entity).mesh = p.mesh;
    ++copy.fills;
  }
};

// The frame's copied records; none when no extraction filled it.
inline const std::vector<EntityRecord>& copied_records(const RenderFrame& frame) {
  static const std::vector<EntityRecord> none;
  const auto* copy = dynamic_cast<const RecordCopy*>(frame.extracted.get());
  return copy ? copy->records : none;
}

}  // namespace hv::engine::testing
