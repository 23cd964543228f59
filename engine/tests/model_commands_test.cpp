// The animate, rig and material commands through the dispatcher.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/anim/model_playback.h"
#include "engine/tests/anim_fixture.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

// Gives each test a fresh world with two glTF models to ask about: the fixture's full knight_model
// and a cut-down crate_model. The knight is spawned last in SetUp and the commands below address
// it as id 1, so spawning anything before it would break those literal ids.
class ModelCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skinless model with one clip of a length that is not finite.
    auto bare = std::make_shared<asset::ImportedModel>(*w.model_ptr);
    // The model was copied, so stripping the skins here leaves knight_model with its joints. Each
    // mesh must drop its skin index, joints and weights too, or it would still refer to a skin
    // that is gone.
    bare->skins.clear();
    for (asset::ImportedMesh& m : bare->meshes) {
      m.skin.reset();
      m.joints.clear();
      m.weights.clear();
    }
    // Only idle and walk remain. Walk's endless duration is what the rig test expects to read back
    // as null, since JSON has no way to write infinity.
    bare->clips.resize(2);
    bare->clips[1].duration = INFINITY;
    ASSERT_TRUE(register_imported_model(w.engine, "crate_model", bare, {0}));
    // The graph is registered under the name that the refusal test gives in an entity's anim
    // field.
    ASSERT_TRUE(w.graph("hero", R"({"start":"idle","states":{"idle":{"clip":"idle"}}})"));
    knight = w.spawn(R"({"name":"knight","mesh":"knight_model"})");
    // Id 0 means that the spawn failed, and the world's last_error then holds the reason.
    ASSERT_NE(knight, 0u) << w.last_error;
  }
  std::string run(std::string_view command) { return run_command(w.engine, command); }

  testing::AnimWorld w;
  EntityId knight = 0;
};

// Model names are matched with their case, so "Knight_model" is unknown although "knight_model"
// exists. A model without skins still answers, with an empty joint list.
TEST_F(ModelCommands, RigDescribesModels) {
  const CommandCase cases[] = {
      {R"({"cmd":"rig"})", "error: mesh must be a glTF model name"},
      {R"({"cmd":"rig","mesh":3})", "error: mesh must be a glTF model name"},
      {R"({"cmd":"rig","mesh":"Knight_model"})", R"(error: unknown model "Knight_model")"},
      {R"({"cmd":"rig","mesh":"crate_model"})",
       R"({"animations":[{"duration":2.0,"name":"idle"},{"duration":null,"name":"walk"}],"joints":[],"mesh":"crate_model"})"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  // The joints are listed alphabetically, while the clips are not sorted by name: idle, walk, run,
  // short, frozen.
  EXPECT_EQ(run(R"({"cmd":"rig","mesh":"knight_model"})"),
            R"({"animations":[{"duration":2.0,"name":"idle"},{"duration":1.0,"name":"walk"},)"
            R"({"duration":3.0,"name":"run"},{"duration":0.5,"name":"short"},{"duration":0.0,"name":"frozen"}],)"
            R"("joints":["hand_r","root","spine"],"mesh":"knight_model"})");
}

// The box becomes entity 2 and the hero entity 3, after the knight's 1, and the last answer below
// quotes that 3. Swapping the two spawns would change the text.
TEST_F(ModelCommands, AnimateRefusesWithTheTextsAndChangesNothing) {
  w.spawn(R"({"name":"box","mesh":"cube"})");
  w.spawn(R"({"name":"hero","mesh":"knight_model","anim":"hero"})");
  const CommandCase cases[] = {
      {R"({"cmd":"animate","animation":"walk"})", R"(error: give "id" or "name")"},
      {R"({"cmd":"animate","id":1,"sped":2})",
       "error: unknown field `sped`, expected one of `animation`, `speed`, `loop`, `fade`, `start`, `stop`; "
       "did you mean `speed`?"},
      // Three letters allow one edit: spd is too far from speed for a hint.
      {R"({"cmd":"animate","id":1,"spd":2})",
       "error: unknown field `spd`, expected one of `animation`, `speed`, `loop`, `fade`, `start`, `stop`"},
      {R"({"cmd":"animate","id":1,"loop":"yes"})", R"(error: invalid type: string "yes", expected a boolean)"},
      {R"({"cmd":"animate","id":1,"animation":"fly"})",
       R"(error: model "knight_model" has no animation "fly"; it has: idle, walk, run, short, frozen)"},
      {R"({"cmd":"animate","name":"box","animation":"walk"})",
       R"(error: mesh "cube" has no animations (only glTF models with animations do))"},
      {R"({"cmd":"animate","name":"hero","animation":"walk"})",
       "error: entity 3 runs an animation graph (its anim field); set graph parameters instead of calling "
       "play_animation"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  // A refused command must not leave a playback entry behind, not even for the knight, whom most
  // of the cases address.
  EXPECT_FALSE(w.engine.playback.entries.contains(knight));
}

TEST_F(ModelCommands, AnimatePlaysReportsAndStops) {
  // With no field besides the id, animate is a plain query: it reports no animation and lists the
  // clips that could be played.
  EXPECT_EQ(run(R"({"cmd":"animate","id":1})"),
            R"({"animation":null,"animations":["idle","walk","run","short","frozen"]})");
  // A null loop counts as not given, so the answer shows the default, true. The start value comes
  // back as the current time.
  EXPECT_EQ(run(R"({"cmd":"animate","id":1,"animation":"walk","loop":null,"start":0.25,"speed":2})"),
            R"({"animation":"walk","animations":["idle","walk","run","short","frozen"],"loop":true,)"
            R"("playing":true,"speed":2.0,"time":0.25})");
  // The time is set directly so that the rounding shows: 0.12345 is reported to three decimals as
  // 0.123. The long tail of digits is that float widened to a double.
  w.engine.playback.entries.at(knight).time = 0.12345f;
  EXPECT_TRUE(run(R"({"cmd":"animate","name":"knight"})").ends_with(R"("time":0.12300000339746475})"));
  // stop wins over animation.
  EXPECT_EQ(run(R"({"cmd":"animate","id":1,"stop":true,"animation":"run"})"),
            R"({"animation":null,"animations":["idle","walk","run","short","frozen"]})");
  // Stopping removes the entry altogether instead of pausing it.
  EXPECT_FALSE(w.engine.playback.entries.contains(knight));
}

TEST(MaterialCommand, MakesAndReplacesMaterialsOnlyOnSuccess) {
  Engine e;
  // Counted first because the checks below compare against whatever materials a new engine already
  // holds.
  const std::size_t before = e.assets.materials.size();
  const CommandCase cases[] = {
      {R"({"cmd":"material"})", "error: material needs a name"},
      {R"({"cmd":"material","name":3})", "error: material needs a name"},
      {R"({"cmd":"material","name":"mesh","roughness":0.5})", R"(error: "mesh" cannot be a material name)"},
      {R"({"cmd":"material","name":"gold","colr":[1,1,0]})",
       "error: unknown field `colr`, expected one of `color`, `opacity`, `texture`, `roughness`, `metallic`, "
       "`metallic_roughness_texture`, `normal_texture`, `normal_scale`, `occlusion_texture`, `emissive`, "
       "`emissive_color`, `emissive_texture`, `mode`, `alpha_cutoff`, `double_sided`; did you mean `color`?"},
      {R"({"cmd":"material","name":"gold","roughness":"high"})",
       R"(error: invalid type: string "high", expected f32)"},
      {R"({"cmd":"material","name":"gold","mode":"glass"})",
       R"(error: material "gold": unknown mode "glass"; use opaque, mask or blend)"},
      {R"({"cmd":"material","name":"gold","texture":"bark"})",
       R"(error: material "gold": unknown texture "bark"; there are none yet (add PNG files to textures/ or use the texture command))"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run_command(e, c.command), c.answer) << c.command;
  // None of the refusals may leave a material behind, including those found only after the name
  // "gold" was accepted.
  EXPECT_EQ(e.assets.materials.size(), before);

  // save is the game's; null is a field not given.
  EXPECT_EQ(run_command(e, R"({"cmd":"material","name":"gold","metallic":1,"roughness":null,"save":"no"})"),
            R"({"material":"gold"})");
  ASSERT_EQ(e.assets.materials.size(), before + 1);
  // Metallic was given as 1, while the null roughness fell back to its default of 0.6.
  EXPECT_EQ(e.assets.materials.back().metallic, 1.0f);
  EXPECT_EQ(e.assets.materials.back().roughness, 0.6f);
  EXPECT_EQ(run_command(e, R"({"cmd":"material","name":"gold","roughness":0.25,"save":false})"),
            R"({"material":"gold"})");
  // The same name reuses its slot, so the count stays and back() is still gold.
  EXPECT_EQ(e.assets.materials.size(), before + 1);
  EXPECT_EQ(e.assets.materials.back().roughness, 0.25f);
  // A second command replaces the whole material instead of patching it: metallic was not
  // repeated, so it drops from 1 to its default of 0.
  EXPECT_EQ(e.assets.materials.back().metallic, 0.0f);
}

}  // namespace
}  // namespace hv::engine
