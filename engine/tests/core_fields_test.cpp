// The table of an entity's core fields against what it stands for: the
// description's first keys, the values a fresh entity writes, and resets
// that give a fresh entity's values back.
#include <gtest/gtest.h>

#include "engine/assets/asset_names.h"
#include "engine/desc/core_fields.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/world/entity_build.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

TEST(CoreFields, TheyAreTheDescriptionsFirstFieldsInOrder) {
  // A positional description gives its values in this order.
  json::Value positional = json::Value::array();
  for (std::size_t i = 0; i < core_fields().size(); ++i) positional.push_back(json::Value());
  positional.push_back(json::Value("scripts/door.luau"));
  Result<EntityDesc> read = deserialize_entity_desc(positional);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->script, "scripts/door.luau");

  const json::Value every_key = entity_desc_to_value(EntityDesc{});
  for (const CoreField& f : core_fields()) EXPECT_TRUE(every_key.contains(f.key())) << f.key();
  EXPECT_TRUE(is_core_field("roughness"));
  EXPECT_FALSE(is_core_field("nav"));
  EXPECT_FALSE(is_core_field("script"));
}

TEST(CoreFields, SceneDefaultsAreWhatAFreshEntityWrites) {
  const AssetNames names = builtin_mesh_kinds();
  const json::Value fresh = entity_desc_to_json(EntityDesc::from_record("", EntityRecord{}, names));
  int defaults = 0;
  for (const CoreField& f : core_fields()) {
    if (f.scene_default.is_null()) continue;
    ++defaults;
    const json::Value* written = fresh.find(f.key());
    ASSERT_TRUE(written) << f.key();
    EXPECT_EQ(json::to_text(*written), json::to_text(f.scene_default)) << f.key();
  }
  EXPECT_EQ(defaults, 7);
}

TEST(CoreFields, AResetGivesBackTheValueOfAFreshEntity) {
  const AssetNames names = builtin_mesh_kinds();
  EntityRecord changed;
  changed.sway = 0.5f;
  changed.material = 1;
  changed.body = BodyKind::Dynamic;
  changed.sensor = true;
  changed.lock_rotation = true;
  changed.light = kDefaultLight;
  int resets = 0;
  for (const CoreField& f : core_fields()) {
    if (f.reset.is_null()) continue;
    ++resets;
    json::Value fields = json::Value::object();
    fields.set(f.key(), f.reset);
    Result<EntityDesc> desc = deserialize_entity_desc(fields);
    ASSERT_TRUE(desc) << f.key() << ": " << desc.error().message;
    EntityRecord reset = changed;
    ASSERT_TRUE(resolve_entity_assets(*desc, reset, names)) << f.key();
    EXPECT_NE(reset, changed) << f.key() << " changes nothing";
    // The field is written as a fresh entity writes it: left out.
    const json::Value before = entity_desc_to_json(EntityDesc::from_record("", changed, names));
    const json::Value after = entity_desc_to_json(EntityDesc::from_record("", reset, names));
    const json::Value fresh = entity_desc_to_json(EntityDesc::from_record("", EntityRecord{}, names));
    EXPECT_TRUE(before.contains(f.key())) << f.key();
    EXPECT_EQ(after.contains(f.key()), fresh.contains(f.key())) << f.key();
  }
  EXPECT_EQ(resets, 6);
}

}  // namespace
}  // namespace hv::engine
