#pragma once
// Entity records as the tick's extraction hands them to the drawing side,
// with ids counting from 1 and no posed meshes: the tests describe their
// scenes in the world's terms.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/world/entity_record.h"
#include "render/records/instance_extraction.h"

namespace hv::render::testing {

struct Instanced {
  FrameInstances f;

  explicit Instanced(std::span<const engine::EntityRecord> records) {
    std::vector<engine::EntityId> ids(records.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
    extract_instances({ids, records, {}}, f);
  }
  operator InstanceView() const { return f.view(); }
};

}  // namespace hv::render::testing
