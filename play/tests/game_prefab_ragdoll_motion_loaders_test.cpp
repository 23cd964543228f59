// The prefab, ragdoll and motion loaders through small project folders: the
// main path, refused files with their texts, keep-or-drop on reload, and
// prefabs laid again over their live instances.

#include <gtest/gtest.h>

#include "engine/anim/motion.h"
#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/prefab_store.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// Runs the loaders one at a time on a project folder that each test fills itself. Prefabs and
// ragdolls are read back from the script state and motions from the engine, while what a loader
// refuses is read from the script host's error log.
class PrefabRagdollMotion : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    game.emplace(project);
  }
  // Taking the log also empties it, so each call returns just the errors since the previous one. A
  // load whose errors are not taken adds to what the next check sees.
  std::vector<std::string> take_errors() { return std::exchange(game->script_host.error_log, {}); }
  // The names come in the map's own order and are not sorted here. The expectations therefore also
  // check that order, with "enemies/goblin" after "crate".
  std::vector<std::string> prefab_names() {
    std::vector<std::string> out;
    for (const auto& [name, fields] : game->script_host.state->read()->prefabs) out.push_back(name);
    return out;
  }
  std::vector<std::string> ragdoll_names() {
    std::vector<std::string> out;
    for (const auto& [name, def] : game->script_host.state->read()->ragdolls) out.push_back(name);
    return out;
  }
  // The read handle stays in a local while the iterator is in use. The returned pointer shares
  // ownership, so a test can hold a definition across later loads and compare it; null means that
  // no ragdoll has the name.
  std::shared_ptr<const RagdollDef> ragdoll(std::string_view name) {
    auto state = game->script_host.state->read();
    auto it = state->ragdolls.find(name);
    return it == state->ragdolls.end() ? nullptr : it->second;
  }
  std::vector<std::string> motion_names() {
    std::vector<std::string> out;
    for (const auto& [name, def] : world.engine.motion.clips) out.push_back(name);
    return out;
  }

  testing::World world;
  // Optional because the game can be built only once the base SetUp has run, and because a test
  // may emplace a second one after writing more files. It is declared after the world, so it is
  // destroyed first.
  std::optional<Game> game;
};

using Names = std::vector<std::string>;

// ---- prefabs ----------------------------------------------------------------

TEST_F(PrefabRagdollMotion, PrefabsByAssetNameWithTheirErrors) {
  // The prefab's name is its path below prefabs/ without the extension, here "enemies/goblin". The
  // "name" field is ordinary content and gives no second key, which is why looking up "goblin"
  // further down finds nothing.
  write("prefabs/enemies/goblin.json", R"({"mesh": "capsule", "name": "goblin", "vars": {"hp": 3}})");
  write("prefabs/crate.json", R"({"mesh": "cube", "mass": 2})");
  write("prefabs/nested.json", R"({"prefab": "crate"})");
  // The text stops after nine characters, the last of them the space after the colon, and that is
  // the column the error gives.
  write("prefabs/broken.json", R"({"mesh": )");
  write("prefabs.json", "{\n  \"barrel\": {\"mesh\": \"cylinder\"},\n  \"wrong\": {\"mass\": \"heavy\"}\n}\n");
  game->load_prefabs();
  const std::vector<std::string> errors = take_errors();
  // The two refused files come first, in path order, and the bundle member last. The good member
  // "barrel" still loads from the same bundle as the refused "wrong".
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "prefabs/broken.json: EOF while parsing a value at line 1 column 9");
  EXPECT_EQ(errors[1], "prefabs/nested.json: a prefab cannot name another prefab");
  // A bundle member's error names the member and its line, and no place
  // inside the rewritten text.
  EXPECT_EQ(errors[2], "prefabs.json (wrong, line 3): invalid type: string \"heavy\", expected f32");
  EXPECT_EQ(prefab_names(), (Names{"barrel", "crate", "enemies/goblin"}));
  // What is stored is the checked fields and not the file's text: the keys are sorted and the
  // mass, written as 2, comes back as 2.0.
  EXPECT_EQ(json::to_text(*game->find_prefab("crate")), R"({"mass":2.0,"mesh":"cube"})");
  EXPECT_FALSE(game->find_prefab("goblin"));

  // A line naming a prefab gets the prefab's fields under its own.
  Result<json::Value> line = game->prefab_by_name(*json::parse(R"({"prefab": "enemies/goblin", "vars": {"hp": 9}})"));
  ASSERT_TRUE(line) << line.error().message;
  // The line's own hp of 9 wins over the prefab's 3, while mesh and name are filled in from the
  // prefab. The "prefab" key stays in the result, so the line still says where it came from.
  EXPECT_EQ(json::to_text(*line), R"({"mesh":"capsule","name":"goblin","prefab":"enemies/goblin","vars":{"hp":9}})");
  line = game->prefab_by_name(*json::parse(R"({"prefab": "chest"})"));
  ASSERT_FALSE(line);
  // The message lists the prefabs that loaded, so the refused "broken", "nested" and "wrong" are
  // not offered.
  EXPECT_EQ(line.error().message, "no prefab \"chest\"; the prefabs are barrel, crate, enemies/goblin");
}

TEST_F(PrefabRagdollMotion, PrefabFilesOverAMegabyteAreRefused) {
  // Padded with white space to the byte.
  auto padded = [](std::size_t size) {
    std::string text = R"({"mesh": "cube"})";
    // JSON allows white space after the value, so both files parse to the same prefab and differ
    // in size alone.
    text.resize(size, ' ');
    return text;
  };
  write("prefabs/fits.json", padded(kPrefabFileBytes));
  // A single byte past the limit is refused, while a file of exactly the limit loads; the pair
  // pins the comparison on both sides.
  write("prefabs/over.json", padded(kPrefabFileBytes + 1));
  game->load_prefabs();
  EXPECT_EQ(take_errors(), Names{"prefabs/over.json: over 1024 KB"});
  EXPECT_EQ(prefab_names(), Names{"fits"});
}

TEST_F(PrefabRagdollMotion, APrefabThatFailsIsGoneUntilFixed) {
  write("prefabs/crate.json", R"({"mesh": "cube"})");
  write("prefabs/barrel.json", R"({"mesh": "cylinder"})");
  game->load_prefabs();
  ASSERT_TRUE(take_errors().empty());
  ASSERT_EQ(prefab_names(), (Names{"barrel", "crate"}));

  write("prefabs/crate.json", R"({"mesh": 5})");
  game->load_prefabs();
  EXPECT_EQ(take_errors().size(), 1u);
  // The good crate of the first load is not kept, unlike a ragdoll or a motion whose file breaks.
  // The barrel, whose file did not change, is still there after the same load.
  EXPECT_EQ(prefab_names(), Names{"barrel"});

  write("prefabs/crate.json", R"({"mesh": "sphere"})");
  game->load_prefabs();
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(json::to_text(*game->find_prefab("crate")), R"({"mesh":"sphere"})");

  // A missing folder is an empty set of prefabs and not an error.
  fs::remove_all(project / "prefabs");
  game->load_prefabs();
  EXPECT_TRUE(take_errors().empty());
  EXPECT_TRUE(prefab_names().empty());
}

// A running project whose scene holds prefab instances.
class PrefabInstances : public ProjectTest {
 protected:
  // The files must be on disk before the project is opened and loaded, as the scene's entities are
  // built from the crate during the load. "plain" sets its own position and "green" its own
  // colour, while "loose" looks like a crate but names no prefab.
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("prefabs/crate.json", R"({"mesh": "cube", "color": [1, 0, 0], "scale": 2})");
    write("scenes/main.json", R"({"entities": [
        {"prefab": "crate", "name": "plain", "position": [1, 0, 0]},
        {"prefab": "crate", "name": "green", "color": [0, 1, 0]},
        {"name": "loose", "mesh": "cube", "color": [1, 0, 0]}]})");
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
    // A fatal failure in SetUp keeps the test body from running. The streamed text is evaluated
    // only when the check fails, so front() is reached only with an error in the log.
    ASSERT_TRUE(game->script_host.error_log.empty()) << game->script_host.error_log.front();
  }
  // The name must belong to a live entity, because the lookup's result is dereferenced without a
  // check.
  engine::EntityId id_of(std::string_view name) { return *world.engine.entities.first_named(name); }
  const engine::EntityRecord& record(std::string_view name) { return *world.engine.entities.get(id_of(name)); }
  // Returns what the reload prints, not its errors. Those stay in the error log, which SetUp has
  // checked to be empty, so a test that reloads once finds just that reload's errors there.
  std::string reload_prefabs() {
    ::testing::internal::CaptureStdout();
    game->hot_reload(world.engine, world.exchange, {ChangeKind::Prefabs});
    return ::testing::internal::GetCapturedStdout();
  }

  testing::World world;
  std::optional<Game> game;
};

TEST_F(PrefabInstances, TheLiveInstancesInIdOrder) {
  const auto instances = prefab_instances(*game->script_host.state->read(), world.engine);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0], (PrefabInstance{id_of("plain"), "crate"}));
  EXPECT_EQ(instances[1], (PrefabInstance{id_of("green"), "crate"}));
  EXPECT_LT(instances[0].id, instances[1].id);

  // A link whose entity is gone is no instance.
  world.engine.entities.swap_remove(id_of("plain"));
  // The removal touched the engine's entities and not the script state, so the count falls from
  // two to one because the listing leaves out links to entities that are gone.
  EXPECT_EQ(prefab_instances(*game->script_host.state->read(), world.engine).size(), 1u);
}

TEST_F(PrefabInstances, AChangedPrefabReachesItsInstancesButNotWhatTheyChanged) {
  // The instance moved at run time: that is its own now, as its colour is.
  world.engine.entities.get_mut(id_of("plain"))->position = {5, 0, 0};
  // Mesh, colour and scale all change, so each field shows by itself whether an instance took the
  // new value or kept its own.
  write("prefabs/crate.json", R"({"mesh": "sphere", "color": [0, 0, 1], "scale": 3})");
  EXPECT_EQ(reload_prefabs(), "Reloading prefabs\n");
  EXPECT_TRUE(game->script_host.error_log.empty()) << game->script_host.error_log.front();

  EXPECT_EQ(record("plain").color, (engine::Vec3{0, 0, 1}));
  // A single number in the file sets all three axes.
  EXPECT_EQ(record("plain").scale, (engine::Vec3{3, 3, 3}));
  // The position is the one set at run time, neither the scene's 1 nor a default, so laying the
  // prefab again does not put the entity back where the scene had it.
  EXPECT_EQ(record("plain").position, (engine::Vec3{5, 0, 0}));
  EXPECT_EQ(record("green").color, (engine::Vec3{0, 1, 0}));
  // Keeping is decided field by field: green holds on to its own colour and still takes the new
  // scale.
  EXPECT_EQ(record("green").scale, (engine::Vec3{3, 3, 3}));
  EXPECT_EQ(world.engine.entities.get(id_of("green"))->mesh, record("plain").mesh);
  // The loose cube still has the old mesh, so a difference here shows that the instances really
  // moved on to the sphere.
  EXPECT_NE(record("plain").mesh, record("loose").mesh);
  EXPECT_EQ(record("loose").color, (engine::Vec3{1, 0, 0}));  // no instance, untouched
}

TEST_F(PrefabInstances, AnInstanceWhosePrefabFailsIsReportedAndLeftAsItIs) {
  write("prefabs/crate.json", R"({"mesh": 1})");
  reload_prefabs();
  const std::vector<std::string>& errors = game->script_host.error_log;
  // One error for the file, then one for each of the two instances in id order.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(errors[0].starts_with("prefabs/crate.json: ")) << errors[0];
  // The crate was the only prefab and a failed one is dropped, so the store is empty and the
  // message takes its form for no prefabs instead of listing names.
  EXPECT_EQ(errors[1], "prefab instance plain (id " + std::to_string(id_of("plain")) +
                           "): no prefab \"crate\": there is no prefabs/ folder or it holds no .json files");
  EXPECT_TRUE(errors[2].starts_with("prefab instance green (id " + std::to_string(id_of("green")) + "): "));
  EXPECT_EQ(record("plain").color, (engine::Vec3{1, 0, 0}));
  EXPECT_EQ(record("plain").scale, (engine::Vec3{2, 2, 2}));
}

// ---- ragdolls ---------------------------------------------------------------

TEST_F(PrefabRagdollMotion, RagdollsWithTheBuiltInHumanoid) {
  game->load_ragdolls();
  EXPECT_TRUE(take_errors().empty());
  // The project has no ragdolls yet, and the humanoid is there all the same.
  ASSERT_EQ(ragdoll_names(), Names{"humanoid"});
  const std::shared_ptr<const RagdollDef> built_in = ragdoll("humanoid");
  EXPECT_EQ(built_in->parts.size(), 11u);
  EXPECT_EQ(built_in->joints.size(), 10u);

  write("ragdolls/npc/dog.json", R"({"parts": [{"name": "body"}, {"name": "tail"}], "joints": [{"a": "tail", "b": "body"}]})");
  write("ragdolls/humanoid.json", R"({"parts": [{"name": "blob"}]})");
  write("ragdolls/worm.json", R"({"parts": [{"name": "a"}, {"name": "a"}]})");
  write("ragdolls.json", R"({"cat": {"parts": [{"name": "body"}]}})");  // ragdolls have no bundle file
  game->load_ragdolls();
  // Indexes count from zero, so parts[1] is the second "a", the one that repeats a name.
  EXPECT_EQ(take_errors(), Names{"ragdolls/worm.json: parts[1]: two parts are named \"a\""});
  EXPECT_EQ(ragdoll_names(), (Names{"humanoid", "npc/dog"}));
  EXPECT_EQ(ragdoll("humanoid")->parts.size(), 1u);  // the project's own
  EXPECT_EQ(ragdoll("npc/dog")->joints.size(), 1u);
}

TEST_F(PrefabRagdollMotion, ARagdollKeepsItsLastGoodDefinition) {
  // Broken with no load before: the built-in humanoid stands in.
  write("ragdolls/humanoid.json", R"({"parts": []})");
  game->load_ragdolls();
  EXPECT_EQ(take_errors(), Names{"ragdolls/humanoid.json: parts is empty"});
  // The eleven parts tell the built-in from a project's humanoid, which has one part in these
  // tests.
  EXPECT_EQ(ragdoll("humanoid")->parts.size(), 11u);

  write("ragdolls/humanoid.json", R"({"parts": [{"name": "blob"}]})");
  write("ragdolls/dog.json", R"({"parts": [{"name": "body"}]})");
  game->load_ragdolls();
  ASSERT_TRUE(take_errors().empty());
  // Held across the next load so that the check below compares pointers: the kept dog must be the
  // same object, not an equal one built again.
  const auto dog = ragdoll("dog");

  // Broken after a good load: the project's last good versions stay.
  write("ragdolls/humanoid.json", R"({"parts": [{"name": "blob"}], "joints": [{"a": "blob", "b": "blob"}]})");
  write("ragdolls/dog.json", "{");
  game->load_ragdolls();
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("ragdolls/dog.json: EOF while parsing")) << errors[0];
  EXPECT_EQ(errors[1], "ragdolls/humanoid.json: joints[0]: a part cannot be joined to itself");
  EXPECT_EQ(ragdoll("dog"), dog);
  // One part and not eleven: once the project's own humanoid has loaded, a broken file falls back
  // to that version and not to the built-in.
  EXPECT_EQ(ragdoll("humanoid")->parts.size(), 1u);

  // Deleted: the dog is gone, the built-in humanoid is back.
  fs::remove_all(project / "ragdolls");
  game->load_ragdolls();
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(ragdoll_names(), Names{"humanoid"});
  EXPECT_EQ(ragdoll("humanoid")->parts.size(), 11u);
}

// ---- motions ----------------------------------------------------------------

constexpr std::string_view kBob = R"({"channels": [{"path": "position", "keys": [[0, [0, 0, 0]], [2, [0, 1, 0]]]}]})";

TEST_F(PrefabRagdollMotion, MotionsByPathKeepingTheLastGood) {
  write("motions/walk.json", kBob);
  write("motions/npc/walk.json", kBob);
  game->load_motions(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(motion_names(), (Names{"npc/walk", "walk"}));
  const auto walk = world.engine.motion.clips.at("walk");

  // Broken: the last good clip stays; each error in file order.
  write("motions/walk.json", R"({"channels": []})");
  write("motions/npc/walk.json", R"({"channels": [{"path": "position", "keys": []}]})");
  write("motions/new.json", "{");
  game->load_motions(world.engine);
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(errors[0].starts_with("motions/new.json: ")) << errors[0];
  EXPECT_EQ(errors[1], "motions/npc/walk.json: Position: need at least one key");
  EXPECT_EQ(errors[2], "motions/walk.json: channels: need at least one");
  // The same pointer as before the broken load, so the clip was left in place and not rebuilt.
  EXPECT_EQ(world.engine.motion.clips.at("walk"), walk);
  EXPECT_EQ(motion_names(), (Names{"npc/walk", "walk"}));  // new.json never loaded

  // Fixed: the new version.
  write("motions/walk.json", R"({"loop": false, "channels": [{"path": "scale", "keys": [[0, 1]]}]})");
  game->load_motions(world.engine);
  // Only walk.json was fixed; new.json and npc/walk.json are still broken and are reported again
  // on every load.
  EXPECT_EQ(take_errors().size(), 2u);
  EXPECT_FALSE(world.engine.motion.clips.at("walk")->loop);

  fs::remove_all(project / "motions");
  game->load_motions(world.engine);
  EXPECT_TRUE(take_errors().empty());
  // Deleting the folder drops the clips, also npc/walk, which had been living on its last good
  // version while its file was broken.
  EXPECT_TRUE(world.engine.motion.clips.empty());
}

// ---- the project load and hot reload ----------------------------------------

TEST_F(PrefabRagdollMotion, TheProjectLoadAndHotReloadRunEachLoader) {
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  write("prefabs/crate.json", R"({"mesh": "cube"})");
  write("ragdolls/dog.json", R"({"parts": [{"name": "body"}]})");
  write("motions/bob.json", kBob);
  // Replaces the game SetUp made, now that game.json and the content files exist to be opened.
  game.emplace(std::move(*open_project(project)));
  game->load_project(world.engine, world.exchange);
  ASSERT_TRUE(take_errors().empty());
  EXPECT_EQ(prefab_names(), Names{"crate"});
  EXPECT_EQ(ragdoll_names(), (Names{"dog", "humanoid"}));
  EXPECT_EQ(motion_names(), Names{"bob"});

  write("prefabs/barrel.json", R"({"mesh": "cylinder"})");
  write("ragdolls/cat.json", R"({"parts": [{"name": "body"}]})");
  write("motions/spin.json", kBob);
  // The captured output must equal the line exactly, so a reload of one kind that also announced
  // another would fail here.
  const std::pair<ChangeKind, std::string> kinds[] = {{ChangeKind::Prefabs, "Reloading prefabs\n"},
                                                      {ChangeKind::Ragdolls, "Reloading ragdolls\n"},
                                                      {ChangeKind::Motions, "Reloading motions\n"}};
  for (const auto& [kind, line] : kinds) {
    ::testing::internal::CaptureStdout();
    game->hot_reload(world.engine, world.exchange, {kind});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
  }
  EXPECT_EQ(prefab_names(), (Names{"barrel", "crate"}));
  EXPECT_EQ(ragdoll_names(), (Names{"cat", "dog", "humanoid"}));
  EXPECT_EQ(motion_names(), (Names{"bob", "spin"}));
}

}  // namespace
}  // namespace hv::play
