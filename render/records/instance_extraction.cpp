/*
 * Turns the world's entity records into drawing instances and a list of their lights, and hands
 * both out as a view. The lists are kept in the caller's slot and refilled in place, so a view
 * holds only until its slot is extracted into again.
 */
#include "render/records/instance_extraction.h"

#include <algorithm>
#include <limits>

#include "engine/sim/frame_mailbox.h"

namespace hv::render {

// An id too wide becomes 0 instead of being cut: 4294967297 would otherwise turn into 1, another
// entity's id.
std::uint32_t pick_id_of(engine::EntityId id) {
  return id <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(id) : 0;
}

void extract_instances(const engine::FrameSource& source, FrameInstances& out) {
  const std::size_t n = std::min(source.ids.size(), source.records.size());
  out.instances.resize(n);
  out.lights.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const engine::EntityRecord& r = source.records[i];
    FrameInstance& f = out.instances[i];
    f.position = r.position;
    f.scale = r.scale;
    f.mesh = r.mesh;
    f.material = r.material;
    f.rotation = r.rotation;
    f.color = r.color;
    f.emissive = r.emissive;
    f.roughness = r.roughness;
    f.metallic = r.metallic;
    f.sway = r.sway;
    f.flags = (r.visible ? kInstanceVisible : 0u) | (r.terrain_made ? kInstanceLand : 0u);
    // The land is no entity a person picks: it has no pick id.
    f.pick_id = r.terrain_made ? 0 : pick_id_of(source.ids[i]);
    if (r.light.kind == engine::kNoLight) {
      f.light = kNoInstanceLight;
    } else {
      // Taken before the push, so it is the index the light is about to get.
      f.light = static_cast<std::uint32_t>(out.lights.size());
      out.lights.push_back(r.light);
    }
  }
  // Runs after the loop, which would otherwise put the record's mesh back over the posed one.
  for (const engine::PosedSlot& p : source.posed)
    if (p.entity < n) out.instances[p.entity].mesh = p.mesh;
}

void InstanceExtraction::extract(const engine::FrameSource& source, std::unique_ptr<engine::FrameExtract>& slot) const {
  // Null for an empty slot and for one holding another type; both get a new FrameInstances.
  auto* held = dynamic_cast<FrameInstances*>(slot.get());
  if (!held) {
    auto made = std::make_unique<FrameInstances>();
    held = made.get();
    slot = std::move(made);
  }
  extract_instances(source, *held);
}

InstanceView frame_instances(const engine::RenderFrame& frame) {
  const auto* held = dynamic_cast<const FrameInstances*>(frame.extracted.get());
  return held ? held->view() : InstanceView{};
}

}  // namespace hv::render
