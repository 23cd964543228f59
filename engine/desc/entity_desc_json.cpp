#include "engine/desc/entity_desc_json.h"

#include <span>
#include <vector>

#include "engine/desc/component_forms.h"
#include "engine/desc/core_fields.h"
#include "engine/desc/particles_form.h"
#include "json/names/suggest.h"
#include "json/read/read.h"

namespace hv::engine {

namespace {

// One table for both forms. Its order is the order of the unknown-key
// message and of the positional form.
struct DescForms {
  json::Form<EntityDesc> full;     // every key, null when not given
  json::Form<EntityDesc> compact;  // only the keys that are given
};

const DescForms& desc_forms() {
  static const DescForms forms = [] {
    std::vector<json::Field<EntityDesc>> fields;
    for (const CoreField& core : core_fields()) fields.push_back(core.field);
    // The script binding, the spawn instruction and the component blocks.
    fields.insert(fields.end(), {
                                    {"script", &EntityDesc::script},
                                    {"vars", &EntityDesc::vars},
                                    {"ground", &EntityDesc::ground},
                                    {"stats", &EntityDesc::stats},
                                    {"effects", &EntityDesc::effects},
                                    {"particles", &EntityDesc::particles},
                                    {"nav", &EntityDesc::nav},
                                    {"ai", &EntityDesc::ai},
                                    {"anim", &EntityDesc::anim},
                                    {"motion", &EntityDesc::motion},
                                    {"attach", &EntityDesc::attach},
                                    {"prefab", &EntityDesc::prefab},
                                });
    const std::span<const json::Field<EntityDesc>> all(fields);
    return DescForms{json::record<EntityDesc>("EntityDesc", all, json::RecordOptions{.absent_as_null = true}),
                     json::record<EntityDesc>("EntityDesc", all)};
  }();
  return forms;
}

}  // namespace

json::Form<EntityDesc> json_form(json::Tag<EntityDesc>) { return desc_forms().full; }

Result<EntityDesc> deserialize_entity_desc(const json::Value& value) { return json::read<EntityDesc>(value); }

Result<EntityDesc> entity_desc_from_value(const json::Value& value) {
  Result<EntityDesc> desc = json::read<EntityDesc>(value);
  if (!desc) return fail(json::suggest_name(desc.error().message));
  return desc;
}

Result<EntityDesc> entity_desc_from_text(std::string_view text) { return json::read_text<EntityDesc>(text); }

json::Value entity_desc_to_value(const EntityDesc& desc) { return json::to_value(desc); }

json::Value entity_desc_to_json(const EntityDesc& desc) {
  json::Value out = json::to_value(desc, desc_forms().compact);
  // A number that is not finite came out null: drop it with its key. Nulls
  // inside arrays and blocks stay.
  std::vector<std::string> nulls;
  for (const json::Member& m : out.members())
    if (m.value.is_null()) nulls.emplace_back(m.name());
  for (const std::string& key : nulls) out.erase(key);
  return out;
}

}  // namespace hv::engine
