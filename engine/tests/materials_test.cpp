#include <gtest/gtest.h>

#include "engine/assets/materials.h"

namespace hv::engine {
namespace {

class Materials : public ::testing::Test {
 protected:
  Assets assets;
  AssetNames names = builtin_mesh_kinds();
};

TEST_F(Materials, AnEmptyFileGivesAWhiteOpaqueRecord) {
  auto id = apply_material(assets, names, "plain", MaterialFile{});
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, 1u);
  const MaterialRecord& m = assets.materials[1];
  EXPECT_EQ(m.base_color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(m.alpha_mode, kAlphaOpaque);
  EXPECT_EQ(m.roughness, 0.6f);
  EXPECT_EQ(m.metallic, 0.0f);
  EXPECT_EQ(m.normal_scale, 1.0f);
  EXPECT_EQ(m.fourth_factor, 1.0f);
  EXPECT_EQ(m.emission, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(m.mesh_colors, 0);
  EXPECT_EQ(m.double_sided, 0);
  EXPECT_EQ(m.base_color_texture.present, 0u);
  EXPECT_EQ(names.resolve_material("plain"), 1u);
}

TEST_F(Materials, ClampsItsFactors) {
  MaterialFile f;
  f.roughness = -1;
  f.metallic = 2;
  f.opacity = 3;
  f.normal_scale = 5;
  f.double_sided = true;
  ASSERT_TRUE(apply_material(assets, names, "m", f));
  const MaterialRecord& m = assets.materials.back();
  EXPECT_EQ(m.roughness, 0.0f);
  EXPECT_EQ(m.metallic, 1.0f);
  EXPECT_EQ(m.base_color[3], 1.0f);
  EXPECT_EQ(m.normal_scale, 5.0f);
  EXPECT_EQ(m.double_sided, 1);
}

TEST_F(Materials, AlphaModes) {
  MaterialFile f;
  f.mode = "mask";
  ASSERT_TRUE(apply_material(assets, names, "a", f));
  EXPECT_EQ(assets.materials.back().alpha_mode, kAlphaMask);
  EXPECT_EQ(assets.materials.back().alpha_cutoff, 0.5f);
  f.alpha_cutoff = 1.5f;
  ASSERT_TRUE(apply_material(assets, names, "a", f));
  EXPECT_EQ(assets.materials.back().alpha_cutoff, 1.0f);
  f.mode = "blend";
  ASSERT_TRUE(apply_material(assets, names, "a", f));
  EXPECT_EQ(assets.materials.back().alpha_mode, kAlphaBlend);

  f.mode = "Mask";
  auto bad = apply_material(assets, names, "a", f);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, R"(material "a": unknown mode "Mask"; use opaque, mask or blend)");
  // The failed file left the last good record in place.
  EXPECT_EQ(assets.materials[1].alpha_mode, kAlphaBlend);
}

TEST_F(Materials, EmissionTakesTheBaseColourUnlessGivenOne) {
  MaterialFile f;
  f.color = std::string("#ff0000");
  f.emissive = 2;
  ASSERT_TRUE(apply_material(assets, names, "lava", f));
  EXPECT_EQ(assets.materials.back().emission, (std::array<float, 3>{2, 0, 0}));

  f.emissive_color = std::array<float, 3>{0, 1, 0};
  ASSERT_TRUE(apply_material(assets, names, "lava", f));
  EXPECT_EQ(assets.materials.back().emission, (std::array<float, 3>{0, 2, 0}));

  f.emissive = -1;
  ASSERT_TRUE(apply_material(assets, names, "lava", f));
  EXPECT_EQ(assets.materials.back().emission, (std::array<float, 3>{0, 0, 0}));

  f.emissive_color = std::string("glow");
  EXPECT_EQ(apply_material(assets, names, "lava", f).error().message,
            R"(material "lava": bad color "glow", use "#rrggbb")");
}

TEST_F(Materials, ANameKeepsItsIdAndEveryRegistrationIsQueued) {
  MaterialFile f;
  f.roughness = 0.1f;
  EXPECT_EQ(apply_material(assets, names, "wood", f), 1u);
  EXPECT_EQ(apply_material(assets, names, "stone", f), 2u);
  f.roughness = 0.9f;
  EXPECT_EQ(apply_material(assets, names, "wood", f), 1u);
  ASSERT_EQ(assets.materials.size(), 3u);
  EXPECT_EQ(assets.materials[1].roughness, 0.9f);
  ASSERT_EQ(assets.material_updates.size(), 3u);
  EXPECT_EQ(assets.material_updates[0].first, 1u);
  EXPECT_EQ(assets.material_updates[0].second.roughness, 0.1f);
  EXPECT_EQ(assets.material_updates[2].first, 1u);
  EXPECT_EQ(assets.material_updates[2].second.roughness, 0.9f);
}

TEST_F(Materials, RefusesReservedNamesAndMissingTextures) {
  for (const char* name : {"mesh", ""}) {
    auto r = apply_material(assets, names, name, MaterialFile{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "\"" + std::string(name) + "\" cannot be a material name");
  }
  EXPECT_EQ(assets.materials.size(), 1u);
  EXPECT_EQ(assets.materials[0], builtin_mesh_material());
  EXPECT_TRUE(assets.material_updates.empty());

  MaterialRecord ready;
  ready.normal_texture = {1, 4};
  assets.texture_count = 4;
  EXPECT_EQ(register_material(assets, names, "imported", ready).error().message,
            "material imported uses texture 4, which does not exist");
}

TEST_F(Materials, ResolvesTexturesAndListsTheKnownOnes) {
  MaterialFile f;
  f.texture = "bark";
  EXPECT_EQ(apply_material(assets, names, "tree", f).error().message,
            R"(material "tree": unknown texture "bark"; there are none yet (add PNG files to textures/ or )"
            "use the texture command)");

  assets.textures = {{"b", 0}, {"a#1", 1}, {"aa", 2}};
  assets.texture_count = 3;
  EXPECT_EQ(apply_material(assets, names, "tree", f).error().message,
            R"(material "tree": unknown texture "bark"; known: aa, b)");

  f.texture = "b";
  f.normal_texture = "aa";
  ASSERT_TRUE(apply_material(assets, names, "tree", f));
  EXPECT_EQ(assets.materials.back().base_color_texture, (TextureSlot{1, 0}));
  EXPECT_EQ(assets.materials.back().normal_texture, (TextureSlot{1, 2}));
}

TEST(AssetNames, LookupsAndTheUnknownMaterialMessage) {
  AssetNames names = builtin_mesh_kinds();
  EXPECT_EQ(names.find_mesh("cube"), 0u);
  EXPECT_EQ(names.find_mesh("stairs"), 13u);
  EXPECT_FALSE(names.find_mesh("mesh"));
  EXPECT_FALSE(names.find_mesh("Cube"));
  EXPECT_EQ(names.resolve_material("mesh"), 0u);
  EXPECT_EQ(names.resolve_material("wood").error().message,
            "unknown material wood; there are none yet (add files to materials/ or use the material command)");
  names.set_material_name("wood", 1);
  names.set_material_name("stone", 2);
  EXPECT_EQ(names.resolve_material("oak").error().message, "unknown material oak; known: mesh, wood, stone");

  // Writing past the end leaves unnamed slots, which listings skip.
  names.set_material_name("glass", 5);
  EXPECT_EQ(names.materials.names.size(), 6u);
  EXPECT_EQ(names.resolve_material("oak").error().message,
            "unknown material oak; known: mesh, wood, stone, glass");

  EXPECT_TRUE(is_primitive_mesh_name("arch"));
  EXPECT_FALSE(is_primitive_mesh_name("Cube"));
  EXPECT_FALSE(is_primitive_mesh_name("mesh"));
  EXPECT_FALSE(is_primitive_mesh_name(""));
}

}  // namespace
}  // namespace hv::engine
