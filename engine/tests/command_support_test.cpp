// Activity notes, command file paths and the shared
// argument readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/commands/activity.h"
#include "engine/commands/arg_helpers.h"
#include "engine/commands/file_args.h"
#include "engine/tests/shared_helpers.h"
#include "engine/text/name_list.h"
#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "engine/commands/command_table.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::parse;

// Each test gets a fresh engine, because the fixture is built anew for every TEST_F, so the first
// entity a test inserts has id 1 and the commands can name it by that number.
class Activity : public ::testing::Test {
 protected:
  // Takes one command through the steps around its run: the context is captured first, then run
  // changes the engine by hand in place of the command's handler, then the note is made from both.
  // Leave run null when the note needs no change to the engine. The capture has to stay ahead of
  // run, or a removed entity's position would be gone before anything read it.
  ActivityNote note(std::string_view command, void (*run)(Engine&) = nullptr) {
    json::Value args = parse(command);
    std::string name(args.find("cmd") ? args.find("cmd")->as_string() : "");
    CommandContext cx = capture_command_context(engine, name, args, engine_commands());
    if (run) run(engine);
    return classify_command(cx, engine, engine_commands());
  }
  Engine engine;
};

TEST_F(Activity, KindsAndPoints) {
  EntityRecord r;
  r.position = {1, 2, 3};
  engine.entities.insert("crate", r);  // id 1

  ActivityNote get = note(R"({"cmd":"get","id":1})");
  // In these tests state 1 comes with a point, 0 is a note without one, and 2 means nothing is
  // noted.
  EXPECT_EQ(get.state, 1);
  EXPECT_EQ(get.kind, 0);
  EXPECT_EQ(get.point, (Vec3{1, 2, 3}));
  EXPECT_EQ(note(R"({"cmd":"get"})").state, 2);
  // A crate exists here, yet the name given to screenshot is not taken as naming an entity.
  EXPECT_EQ(note(R"({"cmd":"screenshot","name":"crate"})").state, 2);
  EXPECT_EQ(note(R"({"cmd":"Get","id":1})").kind, 1);

  // The entity is gone by the time the command is classified, so the point 1, 2, 3 can only come
  // from the context captured before the removal.
  ActivityNote removed = note(R"({"cmd":"remove","id":1})", [](Engine& e) { e.entities.swap_remove(1); });
  EXPECT_EQ(removed.state, 1);
  EXPECT_EQ(removed.kind, 1);
  EXPECT_EQ(removed.point, (Vec3{1, 2, 3}));

  // The batch takes its point from the spawn inside it, since time carries no position. With an
  // empty list the kind falls from 7 to 1 and there is no point.
  ActivityNote batch = note(R"({"cmd":"batch","commands":[{"cmd":"time"},{"cmd":"spawn","position":[4,5,6]}]})");
  EXPECT_EQ(batch.kind, 7);
  EXPECT_EQ(batch.state, 1);
  EXPECT_EQ(batch.point, (Vec3{4, 5, 6}));
  ActivityNote empty = note(R"({"cmd":"batch","commands":[]})");
  EXPECT_EQ(empty.kind, 1);
  EXPECT_EQ(empty.state, 0);

  // Paint gives only x and z, so y is filled with 0, and an x as large as 5000 is kept as it is.
  ActivityNote paint = note(R"({"cmd":"paint","x":5000,"z":7})");
  EXPECT_EQ(paint.kind, 5);
  EXPECT_EQ(paint.point, (Vec3{5000, 0, 7}));
  // No entity is named x, so the kind follows from the arguments alone: rotation or scale without
  // a position gives 3, while a set with a position gives 2.
  EXPECT_EQ(note(R"({"cmd":"set","name":"x","rotation":[0,0,0],"scale":2})").kind, 3);
  EXPECT_EQ(note(R"({"cmd":"camera"})").kind, 14);
}

TEST_F(Activity, SetWithPositionNotesTheNewPlace) {
  engine.entities.insert("crate", EntityRecord{});
  ActivityNote n = note(R"({"cmd":"set","id":1,"position":[7,8,9]})",
                        [](Engine& e) { e.entities.get_mut(1)->position = {7, 8, 9}; });
  EXPECT_EQ(n.kind, 2);
  EXPECT_EQ(n.point, (Vec3{7, 8, 9}));
}

// A read-only command notes a point only when it names an entity; others
// always note, without a point when they name none.
TEST_F(Activity, ReadOnlyRowsNoteOnlyWhatTheyName) {
  engine.entities.insert("crate", EntityRecord{.position = {1, 2, 3}});
  for (const CommandRow* row : engine_commands().rows()) {
    // The rows are picked by their properties, so a read-only row with activity 0 that is added
    // later is held to this rule too.
    if (!row->read_only || row->activity != 0) continue;
    // The first raw string ends right after the opening quote of the value, so for get the joined
    // text is {"cmd":"get"}.
    EXPECT_EQ(note(R"({"cmd":")" + std::string(row->name) + R"("})").state, 2) << row->name;
    const ActivityNote named = note(R"({"cmd":")" + std::string(row->name) + R"(","name":"crate"})");
    EXPECT_EQ(named.kind, 0) << row->name;
    EXPECT_EQ(named.point, (Vec3{1, 2, 3})) << row->name;
  }
  EXPECT_EQ(note(R"({"cmd":"spawn"})").state, 0);
  EXPECT_EQ(note(R"({"cmd":"Get","name":"crate"})").kind, 1) << "names match exactly";
  EXPECT_EQ(note(R"({"cmd":"screenshot","name":"crate"})").state, 2);
}

TEST(NameList, CutsAfterTwenty) {
  std::vector<std::string> many;
  // The names run from n0 to n22. Twenty are listed, up to n19, which leaves n20, n21 and n22 as
  // the 3 more.
  for (int i = 0; i < 23; ++i) many.push_back("n" + std::to_string(i));
  std::string text = list_names_message("clips", many);
  EXPECT_TRUE(text.starts_with("clips: n0, n1, "));
  EXPECT_TRUE(text.ends_with("n19 and 3 more"));
}

class CommandFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test runs at once (two build folders) apart.
    root = std::filesystem::temp_directory_path() /
           ("hv_cmd_files_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died may have left a folder under the same process id, and its files must not
    // leak into this test.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "shots");
    engine.project_root = root.string();
  }
  // remove_all deletes a symlink itself and does not follow it, so the link to the temp directory
  // made below costs nothing outside root.
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  Engine engine;
};

TEST_F(CommandFiles, ScreenshotPathsStayInsideTheProject) {
  json::Value p("shots/a.PNG");
  Result<std::filesystem::path> ok = resolve_screenshot_path(engine, &p);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(*ok, std::filesystem::absolute(root / "shots" / "a.PNG"));
  // A null path means the caller gave none, and the file then gets a generated name under
  // screenshots. Only its prefix is fixed here.
  Result<std::filesystem::path> fresh = resolve_screenshot_path(engine, nullptr);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->parent_path(), std::filesystem::absolute(root / "screenshots"));
  EXPECT_TRUE(fresh->filename().string().starts_with("shot-"));

  json::Value jpg("a.jpg");
  EXPECT_EQ(resolve_screenshot_path(engine, &jpg).error().message, "a.jpg: screenshots are .png files");
  // This path is both outside the project and without a .png ending. The message shows that the
  // ending is checked first.
  json::Value dots("..");
  EXPECT_EQ(resolve_screenshot_path(engine, &dots).error().message, "..: screenshots are .png files");
  json::Value five(5);
  EXPECT_EQ(resolve_screenshot_path(engine, &five).error().message, "path must be a string, not 5");
  // All three end in .png to get past that check. The last enters a real folder and then climbs
  // two levels, landing one above the root.
  for (std::string_view outside : {"/tmp/x.png", "../x.png", "shots/../../x.png"}) {
    json::Value v(outside);
    Result<std::filesystem::path> r = resolve_screenshot_path(engine, &v);
    ASSERT_FALSE(r) << outside;
    EXPECT_NE(r.error().message.find("inside the project"), std::string::npos) << r.error().message;
  }
  // A zero byte would end the path early: the file written would be game.json.
  json::Value cut(std::string_view("game.json\0.png", 14));
  // The length 14 is 9 for game.json, 1 for the zero byte and 4 for .png. Without it the view
  // would stop at the zero byte and lose the ending.
  EXPECT_EQ(resolve_screenshot_path(engine, &cut).error().message,
            "\"game.json\\0.png\" must be a path inside the project folder");
  // The link leads to the folder that holds root. The text out/x.png has no dots to give that
  // away, so the folders on disk have to be looked at.
  std::filesystem::create_directory_symlink(std::filesystem::temp_directory_path(), root / "out");
  json::Value link("out/x.png");
  EXPECT_EQ(resolve_screenshot_path(engine, &link).error().message,
            "\"out/x.png\" goes through a link, which games may not use");
}

TEST(ArgHelpers, VectorsPairsAndReferences) {
  EXPECT_EQ(*read_vec3_arg(parse("[1, 2, 3]")), (Vec3{1, 2, 3}));
  EXPECT_EQ(read_vec3_arg(parse("[1, 2]")).error().message, "invalid length 2, expected an array of length 3");
  EXPECT_EQ(read_vec3_arg(json::Value()).error().message, "invalid type: null, expected an array of length 3");
  EXPECT_EQ(read_vec3_arg(parse("[1, \"a\", 3]")).error().message, "invalid type: string \"a\", expected f32");
  EXPECT_EQ(pair_arg(parse("[1, 2, 3]")).error().message, "invalid length 3, expected fewer elements in array");
  // A missing corner reads as null, and the message is prefixed with the corner's full name.
  EXPECT_EQ(region_corner_arg(parse("{}"), "min").error().message,
            "region.min: invalid type: null, expected an array of length 2");
  // The star unwraps the result, so what must be false is the optional inside: an explicit null
  // counts as not given and is no error.
  EXPECT_FALSE(*optional_vec3_arg(parse(R"({"from":null})"), "from"));
  EXPECT_EQ(optional_vec3_arg(parse(R"({"from":1})"), "from").error().message,
            "from: invalid type: integer `1`, expected an array of length 3");

  EntityTable table;
  EntityId crate = table.insert("crate", EntityRecord{});
  EXPECT_EQ(*entity_ref_arg(table, json::Value(crate), "a"), crate);
  EXPECT_EQ(*entity_ref_arg(table, json::Value("crate"), "b"), crate);
  // The last argument is only the label that starts the message. A fraction such as 2.5 is refused
  // as not being an id, instead of being rounded to one.
  EXPECT_EQ(entity_ref_arg(table, json::Value(2.5), "a").error().message, "a must be an entity id or name");
  EXPECT_EQ(entity_ref_arg(table, json::Value("box"), "b").error().message, "b: no entity named \"box\"");
  EXPECT_EQ(entity_ref_arg(table, json::Value(9), "a").error().message, "a: no entity with id 9");
  EXPECT_EQ(json::to_text(entity_ref_json(table, crate)), R"({"id":1,"name":"crate"})");

  std::vector<float> d = {3, std::nanf(""), 1, 1, -0.0f};
  std::vector<int> order = {0, 1, 2, 3, 4};
  // The indexes are sorted by distance: 4 (-0), then 2 and 3 (both 1, kept in their given order),
  // then 0 (3). Index 1 is NaN and goes last; a plain less-than would give it no consistent place.
  sort_look_items(order, [&](int i) { return d[i]; });
  EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 0, 1}));

  // The error carries the known names along with the one asked for, so its text can list the
  // choices without access to the table they came from.
  MotionError clip{MotionError::Kind::UnknownClip, "run", "", {"idle", "walk"}};
  EXPECT_EQ(clip.text(), "no motion clip \"run\"; clips: idle, walk");
  WeatherError weather{WeatherError::Kind::UnknownWeather, "fog", "", {"clear", "rain"}};
  EXPECT_EQ(weather.text(), "no weather \"fog\"; weather: clear, rain");
}

}  // namespace
}  // namespace hv::engine
