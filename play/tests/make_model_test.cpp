/*
 * Calls make_model with JSON requests over a project folder of the test's own and checks the reply
 * or error text, the model map, the engine's mesh names and the files on disk. The fixture's model
 * map and engine last through one test, so a later request sees the models that earlier ones made.
 * A request passes the name check, then the parts and budget checks, and is built into the game
 * before its file is written. That order is why a refused build leaves the old model standing,
 * while a refused save leaves the new one in the running game.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/files/make_model.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// The context is built from the maps and a callback that captures this, so game has to be declared
// after models, planets and refreshed: members are initialised in the order of declaration.
struct MakeModel : ::testing::Test {
  fs::path project;
  ModelMap models;
  PlanetTable planets;
  int refreshed = 0;
  engine::Engine engine;
  ModelContext game{models, planets, {}, [this] { ++refreshed; }};

  void SetUp() override {
    // The process id and the test's name keep the folders apart when several tests run at once.
    project = fs::temp_directory_path() /
              ("hv_make_model_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier run that was killed may have left a folder of the same name, and its files would
    // upset the checks that a file does not exist.
    fs::remove_all(project);
    fs::create_directories(project);
    game.project = project;
  }
  void TearDown() override { fs::remove_all(project); }

  // The parse result is dereferenced unchecked, so a request must be valid JSON; wrong types and
  // missing fields are fine.
  Result<json::Value> make(std::string_view request) { return make_model(game, engine, *json::parse(request)); }
  // Success gives the text "made", so one comparison covers both outcomes and a mismatch prints
  // the real error.
  std::string error_of(std::string_view request) {
    auto r = make(request);
    return r ? "made" : r.error().message;
  }
  std::string read(const fs::path& p) { return read_file(p).value_or("<missing>"); }
};

TEST_F(MakeModel, NamesAreCheckedFirst) {
  const std::string name_error = "give \"name\": letters, digits, _ or -";
  // 64 characters is the longest name accepted: this one gets as far as the "no parts" error,
  // while 65 fails on the name itself.
  const std::string longest(64, 'a');
  EXPECT_EQ(error_of(R"({"name": ")" + longest + R"(", "parts": [], "save": false})"),
            "models/" + longest + ".json: no parts");
  // Dots and slashes are refused along with spaces and non-ASCII letters, so a name cannot step
  // out of the models folder.
  for (const std::string& bad : {std::string(65, 'a'), std::string(), std::string("a b"), std::string("a.b"),
                                 std::string("\xC3\xA9t\xC3\xA9"), std::string("../up")})
    EXPECT_EQ(error_of(R"({"name": ")" + bad + R"(", "parts": []})"), name_error) << bad;
  EXPECT_EQ(error_of(R"({"name": 3})"), name_error);
  EXPECT_EQ(error_of(R"(["x"])"), name_error);
  EXPECT_EQ(error_of(R"({"name": "cube", "parts": [{"shape": "sphere"}]})"),
            "\"cube\" is a built-in shape; pick another name");
  // The parts are empty here, yet the error is about the name: built-in shapes are ruled out
  // before the parts are looked at.
  EXPECT_EQ(error_of(R"({"name": "hex_planet", "parts": []})"), "\"hex_planet\" is a built-in shape; pick another name");
  // The comparison with built-in names minds the case, so "Cube" is free although "cube" is taken.
  EXPECT_EQ(error_of(R"({"name": "Cube", "parts": [{"shape": "sphere"}], "save": false})"), "made");
  EXPECT_EQ(error_of(R"({"name": "x"})"), "parts: invalid type: null, expected a sequence");
  EXPECT_EQ(error_of(R"({"name": "x", "parts": [{"shape": "x"}]})"),
            "models/x.json: part 0: models use each other in a loop: x -> x");
  EXPECT_TRUE(models.contains("Cube"));
  EXPECT_FALSE(models.contains("x"));  // a failed build changes nothing
  // Cube was made with save off and the other requests failed, so nothing had a reason to create
  // the folder.
  EXPECT_FALSE(fs::exists(project / "models"));
}

TEST_F(MakeModel, HugeRequestsAreRefusedBeforeBuilding) {
  // A terrain of detail 2048 has 2049 * 2049 = 4198401 vertices, just over the limit in a single
  // part.
  EXPECT_EQ(error_of(R"({"name": "land", "parts": [{"shape": "terrain", "detail": 2048}]})"),
            "the model would have about 4198401 vertices; the most is 4000000 (use fewer parts or less detail)");
  // This rock has 2145 vertices, well inside the limit alone; 1900 copies come to 1900 * 2145 =
  // 4075500, which is over it.
  ASSERT_EQ(error_of(R"({"name": "boulder", "parts": [{"shape": "rock", "detail": 64}], "save": false})"), "made");
  // Many uses of one model count each copy.
  std::string parts = "[";
  for (int i = 0; i < 1900; ++i) parts += std::string(i ? "," : "") + R"({"shape": "boulder"})";
  parts += "]";
  EXPECT_EQ(error_of(R"({"name": "pile", "parts": )" + parts + "}"),
            "the model would have about 4075500 vertices; the most is 4000000 (use fewer parts or less detail)");
  EXPECT_FALSE(models.contains("pile"));
}

TEST_F(MakeModel, ModelsThatUseTheNewOneCountToo) {
  // Boulder starts as a cube so that 1900 copies of it still fit and pile can be made at all.
  ASSERT_EQ(error_of(R"({"name": "boulder", "parts": [{"shape": "cube"}], "save": false})"), "made");
  std::string parts = "[";
  for (int i = 0; i < 1900; ++i) parts += std::string(i ? "," : "") + R"({"shape": "boulder"})";
  parts += "]";
  ASSERT_EQ(error_of(R"({"name": "pile", "parts": )" + parts + R"(, "save": false})"), "made");
  // Heap uses pile once, so its count is the same as pile's: 4075500 once boulder is the rock.
  ASSERT_EQ(error_of(R"({"name": "heap", "parts": [{"shape": "pile"}], "save": false})"), "made");
  // Remaking boulder rebuilds pile (and heap through it) with 1900 rocks.
  EXPECT_EQ(error_of(R"({"name": "boulder", "parts": [{"shape": "rock", "detail": 64}], "save": false})"),
            "\"heap\" uses it and would have about 4075500 vertices; the most is 4000000 "
            "(use fewer parts or less detail)");
  // The refused remake leaves the earlier definition in the map, still in step with the models
  // built from it.
  EXPECT_EQ(models.at("boulder").parts[0].shape, "cube");
  // A model that does not use it is not counted.
  ASSERT_EQ(error_of(R"({"name": "pebble", "parts": [{"shape": "rock", "detail": 64}], "save": false})"), "made");
}

// Making a model builds every model of the game again; one already in the
// game that is over the budget is refused there, not built.
TEST_F(MakeModel, OtherModelsOverTheBudgetAreNotBuilt) {
  // Twenty-four models, each using the next one twice; the last is a terrain
  // of 4198401 vertices, so the first would have 2^23 times as many.
  for (int i = 0; i < 24; ++i) {
    // d100 to d122 name the model after them, and d123 is the terrain that ends the chain.
    Part part{.shape = i < 23 ? "d" + std::to_string(100 + i + 1) : "terrain"};
    if (i == 23) part.detail = 2048;
    // The entries go straight into the map, since make_model would refuse them. The first one
    // stands for 2^23 * 4198401, about 3.5 * 10^13 vertices, more than a 32-bit count can hold.
    models["d" + std::to_string(100 + i)].parts = std::vector<Part>(i < 23 ? 2 : 1, part);
  }
  EXPECT_EQ(error_of(R"({"name": "crate", "parts": [{"shape": "cube"}], "save": false})"), "made");
  EXPECT_TRUE(engine.asset_names.find_mesh("crate"));
  EXPECT_FALSE(engine.asset_names.find_mesh("d100"));
  // d123 is over the limit by itself, with its one terrain, so it gets no mesh either.
  EXPECT_FALSE(engine.asset_names.find_mesh("d123"));
}

TEST_F(MakeModel, SavesAModelFileAndRepliesWithItsMesh) {
  auto reply = make(R"({"name": "crate", "parts": [{"shape": "cube", "position": [0, 0.5, 0], "scale": 0.1,
                                                     "color": [1, 0.5, 0.25]}], "ignored": 1})");
  ASSERT_TRUE(reply) << reply.error().message;
  const fs::path file = project / "models" / "crate.json";
  EXPECT_EQ((*reply)["name"], json::Value("crate"));
  EXPECT_EQ((*reply)["triangles"], json::Value(12));
  EXPECT_EQ((*reply)["saved"], json::Value(file.string()));
  EXPECT_EQ((*reply)["foot_y"], (*reply)["bounds"]["min"][1]);
  // The cube reaches half its scale below its centre: 0.5 - 0.1 / 2 = 0.45.
  EXPECT_EQ((*reply)["foot_y"], json::Value(0.45f));
  // A model's own file keeps shape first, then position, scale and color, and writes whole numbers
  // as 1.0. The unknown field "ignored" neither fails the request nor reaches the file.
  EXPECT_EQ(read(file),
            "{\n  \"parts\": [\n    {\n      \"shape\": \"cube\",\n"
            "      \"position\": [\n        0.0,\n        0.5,\n        0.0\n      ],\n"
            "      \"scale\": 0.1,\n"
            "      \"color\": [\n        1.0,\n        0.5,\n        0.25\n      ]\n    }\n  ]\n}\n");
  EXPECT_FALSE(fs::exists(project / "models" / "crate.json.tmp"));
  EXPECT_EQ(*ModelFile::from_text(read(file)), models.at("crate"));
  // The callback runs once for the saved file; the unsaved remake below leaves the count at 1.
  EXPECT_EQ(refreshed, 1);
  ASSERT_TRUE(engine.asset_names.find_mesh("crate"));
  const uint32_t slot = *engine.asset_names.find_mesh("crate");

  // Making it again replaces it in place: same mesh slot, new reply.
  auto again = make(R"({"name": "crate", "parts": [{"shape": "sphere"}], "save": false})");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["triangles"], json::Value(1024));
  EXPECT_EQ((*again)["saved"], json::Value());
  EXPECT_EQ(engine.asset_names.find_mesh("crate"), slot);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(models.at("crate").parts[0].shape, "sphere");
  // Nothing written the second time.
  EXPECT_TRUE(read(file).find("cube") != std::string::npos);
}

TEST_F(MakeModel, RootFileEntriesAreRewrittenInPlace) {
  // Zeta stands before barrel to show that the order of entries survives a rewrite, and its null
  // seed shows that a neighbour's fields are not dropped.
  const std::string bundle = "{\n  \"zeta\": {\"parts\": [{\"shape\": \"cone\", \"seed\": null}]},\n"
                             "  \"barrel\": {\"parts\": []}\n}\n";
  ASSERT_TRUE(write_file_atomic(project / "models.json", bundle));
  auto reply = make(R"({"name": "barrel", "parts": [{"shape": "cylinder", "sides": 8, "roughness": 0.5}]})");
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ((*reply)["saved"], json::Value((project / "models.json").string()));
  EXPECT_FALSE(fs::exists(project / "models"));
  // Entries keep their order, but the keys inside a part come out sorted, unlike in a file of the
  // model's own. The neighbour zeta is laid out anew with the same values.
  EXPECT_EQ(read(project / "models.json"),
            "{\n"
            "  \"zeta\": {\n    \"parts\": [\n      {\n        \"seed\": null,\n        \"shape\": \"cone\"\n      }\n    ]\n  },\n"
            "  \"barrel\": {\n    \"parts\": [\n      {\n        \"roughness\": 0.5,\n        \"shape\": \"cylinder\",\n"
            "        \"sides\": 8\n      }\n    ]\n  }\n"
            "}\n");
  // A root file without the entry leaves the model to a file of its own.
  ASSERT_TRUE(make(R"({"name": "lamp", "parts": [{"shape": "cone"}]})"));
  EXPECT_TRUE(fs::exists(project / "models" / "lamp.json"));
  EXPECT_EQ(refreshed, 2);
}

TEST_F(MakeModel, TheModelFileStaysInsideTheProject) {
  // This folder lies beside the project, not in it, so TearDown does not remove it and the test
  // has to.
  const fs::path outside = project.string() + "_outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, project / "models");
  const std::string message = error_of(R"({"name": "leak", "parts": [{"shape": "cube"}]})");
  EXPECT_EQ(message, "\"models/leak.json\" leads out of the project folder through a link");
  EXPECT_FALSE(fs::exists(outside / "leak.json"));
  // The model itself is in the running game; only the file was refused.
  EXPECT_TRUE(models.contains("leak"));
  fs::remove_all(outside);
  // This removes the link itself; the null model below then gets a real models folder.
  fs::remove(project / "models");

  // A name Windows keeps for a device would make a project that cannot be
  // opened there.
  EXPECT_EQ(error_of(R"({"name": "nul", "parts": [{"shape": "cube"}]})"),
            "\"models/nul.json\": nul.json is a device name on Windows, not a file");
  EXPECT_FALSE(fs::exists(project / "models" / "nul.json"));
  // The whole name has to match a device: "null" merely begins with "nul" and is accepted.
  EXPECT_EQ(error_of(R"({"name": "null", "parts": [{"shape": "cube"}]})"), "made");
  EXPECT_TRUE(fs::exists(project / "models" / "null.json"));
}

}  // namespace
}  // namespace hv::play
