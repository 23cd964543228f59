// Reading scene files from text and from values, with the scene checks.

#include <gtest/gtest.h>

#include <string>

#include "json/read/read.h"
#include "json/text/reader.h"
#include "play/scene/scene_file.h"

namespace hv::play {
namespace {

// Scene JSON is read here by two routes, straight from text and through a parsed json::Value; both
// must give equal scenes, though their errors are worded differently. Two helpers reduce an
// outcome to one string, the error message or "(read)" for success, so a table can expect either
// in the same way. A number too large for a float is reported ahead of the rules for the cells
// block. The last tests call the entity list and cells readers directly, where those scene rules
// do not apply. The tests share no state, so their order does not matter.
std::string text_error(std::string_view text) {
  Result<SceneFile> r = SceneFile::from_text(text);
  return r ? std::string("(read)") : r.error().message;
}

// The text must be valid JSON, since it is parsed first and the step under test is the one from
// value to scene. Messages on this route carry no line or column.
std::string value_error(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v) << text;
  Result<SceneFile> r = SceneFile::from_value(*v);
  return r ? std::string("(read)") : r.error().message;
}

// This is also the positional order: in a scene written as an array, lighting is the first entry,
// sky the second and entities the seventh.
constexpr const char* kSceneKeys =
    "expected one of `lighting`, `sky`, `camera`, `terrain`, `streaming`, `cells`, `entities`";

TEST(SceneFile, EmptyObjectOrArrayIsAnEmptyScene) {
  EXPECT_EQ(*SceneFile::from_text("{}"), SceneFile{});
  EXPECT_EQ(*SceneFile::from_text(" [ ] \n"), SceneFile{});
  // For an optional block, null means the same as leaving the key out.
  EXPECT_EQ(*SceneFile::from_text(R"({"sky": null, "lighting": null})"), SceneFile{});
  // The null holds the place of lighting, so the object lands in sky, the second slot.
  SceneFile positional = *SceneFile::from_text(R"([null, {"time": 6}])");
  ASSERT_TRUE(positional.sky);
  EXPECT_EQ(positional.sky->time, 6.0f);
  EXPECT_FALSE(positional.lighting);
  // An empty block is present and holds its defaults, which is not the same as a missing block.
  EXPECT_EQ(SceneFile::from_text(R"({"streaming": {}})")->streaming, engine::StreamingDesc{});
  EXPECT_EQ(SceneFile::from_text(R"({"cells": {}})")->cells, CellsDesc{});
}

TEST(SceneFile, ReadsEveryBlock) {
  const char* text = R"({
    "lighting": {"sun_direction": [0, 1, 0], "fog": 0.01, "wind": [90, 3]},
    "sky": {"time": 6, "weather": "rain"},
    "camera": {"position": [0, 2, 8], "fov": 70},
    "terrain": {"size": 512, "features": [["hill", [0, 0], 50, 20]]},
    "streaming": {"radius": 150},
    "cells": {"size": 64, "load": 200, "unload": 260, "dir": "world/cells"},
    "entities": [{"name": "a", "mesh": "sphere", "position": [1, 2, 3]}, ["b", "cube"]]
  })";
  const SceneFile scene = *SceneFile::from_text(text);
  // The pair [90, 3] fills direction and speed in that order.
  EXPECT_EQ(scene.lighting->wind, (engine::WindDesc{90, 3}));
  EXPECT_EQ(scene.sky->weather, "rain");
  EXPECT_EQ(scene.camera->fov, 70.0f);
  EXPECT_EQ(scene.terrain->size, 512.0f);
  EXPECT_EQ(scene.terrain->features.size(), 1u);
  EXPECT_EQ(scene.streaming->radius, 150.0f);
  EXPECT_EQ(scene.cells->dir, "world/cells");
  ASSERT_EQ(scene.entities.size(), 2u);
  EXPECT_EQ(scene.entities[0].position, (std::array<float, 3>{1, 2, 3}));
  // This entry is an array, so its fields go by position and the name comes first.
  EXPECT_EQ(scene.entities[1].name, "b");
  // The value reader reads the same scene.
  EXPECT_EQ(*SceneFile::from_value(*json::parse(text)), scene);
}

TEST(SceneFile, TextReaderMessages) {
  // For a bad key the column is that of its closing quote: the second "sky" opens at column 13 and
  // closes at 17.
  EXPECT_EQ(text_error(R"({"sky": {}, "sky": {}})"), "duplicate field `sky` at line 1 column 17");
  EXPECT_EQ(text_error(R"({"lighting": {}, "fog": 1})"),
            std::string("unknown field `fog`, ") + kSceneKeys + " at line 1 column 22");
  // Keys are matched with their letter case, so a capital L makes an unknown field.
  EXPECT_EQ(text_error(R"({"Lighting": {}})"), std::string("unknown field `Lighting`, ") + kSceneKeys +
                                                    " at line 1 column 11");
  // A fixed array stops after three numbers, so the fourth, at column 42, counts as trailing text.
  // The value reader reports a length for the same input.
  EXPECT_EQ(text_error(R"({"lighting": {"sun_direction": [0, 1, 0, 0]}})"),
            "trailing characters at line 1 column 42");
  // Unlike the optional blocks, the entity list does not accept null. The column is that of the
  // last letter of the word.
  EXPECT_EQ(text_error(R"({"entities": null})"), "invalid type: null, expected a sequence at line 1 column 17");
  EXPECT_EQ(text_error("{} x"), "trailing characters at line 1 column 4");
  EXPECT_EQ(text_error(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(text_error("5"), "invalid type: integer `5`, expected struct SceneFile at line 1 column 1");
  EXPECT_EQ(text_error(R"({"entities": [{"name": "a", "name": "b"}]})"),
            "duplicate field `name` at line 1 column 34");
  // From text, the first bad key in the text is named.
  EXPECT_EQ(text_error(R"({"zz": 1, "aa": 2})").substr(0, 19), "unknown field `zz`,");
}

TEST(SceneFile, ValueReaderMessages) {
  EXPECT_EQ(value_error(R"({"entities": null})"), "invalid type: null, expected a sequence");
  // A parsed object hands out its members in key order, so "aa" is met before "zz" although it
  // comes later in the text.
  EXPECT_EQ(value_error(R"({"zz": 1, "aa": 2})"), std::string("unknown field `aa`, ") + kSceneKeys);
  EXPECT_EQ(value_error(R"({"lighting": {"sun_direction": [0, 1, 0, 0]}})"),
            "invalid length 4, expected fewer elements in array");
  // A scene has seven positional slots, so an eighth entry is refused even when it is null.
  EXPECT_EQ(value_error("[null, null, null, null, null, null, [], null]"),
            "invalid length 8, expected fewer elements in array");
  EXPECT_EQ(value_error("\"scene\""), "invalid type: string \"scene\", expected struct SceneFile");
}

TEST(SceneFile, NumbersMustFitAFloat) {
  // A float ends near 3.4e38, so 1e39 would not fit. This message gives the path of the field in
  // place of a line and column.
  EXPECT_EQ(text_error(R"({"terrain": {"height": 1e39}})"),
            "terrain.height is 1e39, larger than a number field holds (about 3.4e38)");
  // The index in the path counts from zero; the first entity has a mass that fits, so the second
  // is named.
  EXPECT_EQ(text_error(R"({"entities": [{"mass": 1}, {"name": "x", "mass": -2e39}]})"),
            "entities[1].mass is -2e39, larger than a number field holds (about 3.4e38)");
  // Forty digits with no exponent are just as large.
  EXPECT_EQ(text_error(R"({"entities": [{"mass": 1000000000000000000000000000000000000000.5}]})"),
            "entities[0].mass is 1e39, larger than a number field holds (about 3.4e38)");
  // Digits inside a string are not a number, and an exponent alone is no fault: 1.5e3 is just
  // 1500.
  EXPECT_EQ(text_error(R"({"entities": [{"name": "1e99", "mass": 1.5e3}]})"), "(read)");
}

// The order of the checks shows in cases that break two rules. Size 0 with unload 1 reports the
// size, and load 1000 with the default unload of 448 reports unload rather than the width of 100
// cells.
TEST(SceneFile, CellsRules) {
  struct Case {
    const char* cells;
    const char* message;  // nullptr: the scene reads
  };
  // The width limit is inclusive: 640 / 10 is exactly 64 and reads, while 300 / 4 is 75 and fails.
  // Unload must be strictly greater, so 500 against 500 fails and 501 passes. In dir, ".." is
  // refused as a whole path part, with either slash as separator, so "a..b" and "...x" pass.
  // Messages quote dir with its backslashes escaped, which doubles them.
  const Case cases[] = {
      {R"({"size": 10, "load": 1000, "unload": 1100})", "cells: load is 100 cells wide; keep load / size at 64 or less"},
      {R"({"size": 4, "load": 300, "unload": 400})", "cells: load is 75 cells wide; keep load / size at 64 or less"},
      {R"({"size": 10, "load": 640, "unload": 700})", nullptr},
      {R"({"size": 10, "load": 1000})",
       "cells: unload (448) must be greater than load (1000), or cells would load and unload every tick"},
      {R"({"load": 500, "unload": 500})",
       "cells: unload (500) must be greater than load (500), or cells would load and unload every tick"},
      {R"({"load": 500, "unload": 501})", nullptr},
      {R"({"size": 0, "unload": 1})", "cells: size must be above 0, got 0"},
      {R"({"budget_ms": -0.5})", "cells: budget_ms must be above 0, got -0.5"},
      {R"({"load": 1e39})", "cells.load is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"dir": "cells/a"})", nullptr},
      {R"({"dir": "world\\cells"})", nullptr},
      {R"({"dir": "cells/"})", nullptr},
      {R"({"dir": "a..b"})", nullptr},
      {R"({"dir": "...x"})", nullptr},
      {R"({"dir": ""})", "cells: dir \"\" must be a folder inside the project"},
      {R"({"dir": "/cells"})", "cells: dir \"/cells\" must be a folder inside the project"},
      {R"({"dir": "C:/x"})", "cells: dir \"C:/x\" must be a folder inside the project"},
      {R"({"dir": "a/../b"})", "cells: dir \"a/../b\" must be a folder inside the project"},
      {R"({"dir": ".."})", "cells: dir \"..\" must be a folder inside the project"},
      {R"({"dir": "..\\shared"})", "cells: dir \"..\\\\shared\" must be a folder inside the project"},
      {R"({"dir": "\\\\server\\x"})", "cells: dir \"\\\\\\\\server\\\\x\" must be a folder inside the project"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"cells": )") + c.cells + "}";
    // The text is streamed out because the table rows have no names of their own.
    EXPECT_EQ(text_error(text), c.message ? c.message : "(read)") << text;
  }
}

// The entity list is sized before it is read: brackets, commas and quotes
// inside texts, nested blocks and positional entries do not change the
// count.
TEST(SceneFile, TheEntityListIsSizedToItsEntries) {
  // Counting entries by commas or brackets alone would go wrong here. The last name is an escaped
  // backslash just before the closing quote, which a scan must not take for an escaped quote.
  const char* text = R"({"entities": [
      {"name": "q\"]]"},
      {"name": "a, [b] {c}", "vars": {"list": [1, [2, 3], {"x": ","}], "q": "say \"],\""}},
      ["b", "cube", [1, 2, 3]],
      {},
      {"name": "\\", "effects": [["poison", 6, 1], {"name": "burn"}]}
    ], "camera": {"position": [0, 1, 2]}})";
  const SceneFile scene = *SceneFile::from_text(text);
  ASSERT_EQ(scene.entities.size(), 5u);
  // An exact capacity shows that the space was reserved once; growing by doubling would end at 8
  // for five entries.
  EXPECT_EQ(scene.entities.capacity(), 5u);
  EXPECT_EQ(scene.entities[0].name, "q\"]]");
  EXPECT_EQ(scene.entities[1].name, "a, [b] {c}");
  EXPECT_EQ(scene.entities[4].name, "\\");
  EXPECT_EQ(*SceneFile::from_value(*json::parse(text)), scene);
  EXPECT_EQ(SceneFile::from_value(*json::parse(text))->entities.capacity(), 5u);
  EXPECT_TRUE(SceneFile::from_text(R"({"entities": [ ]})")->entities.empty());
  EXPECT_EQ(text_error(R"({"entities": [{}, 5]})"),
            "invalid type: integer `5`, expected struct EntityDesc at line 1 column 19");
  // The text ends after the second entry, so sizing an unclosed list must still leave the normal
  // reader error in place.
  EXPECT_EQ(text_error(R"({"entities": [{}, {})"), "EOF while parsing a list at line 1 column 20");
}

TEST(SceneFile, EntityListFromValue) {
  // This takes the bare list, without the scene object around it, and accepts both entity forms.
  EXPECT_EQ(entity_list_from_value(*json::parse(R"([{"name": "a"}, ["b"]])"))->size(), 2u);
  EXPECT_EQ(entity_list_from_value(*json::parse("{}")).error().message, "invalid type: map, expected a sequence");
}

TEST(CellsBlock, DefaultsAndMessages) {
  // Reading the block by itself skips the scene rules, so what comes back is just what the text
  // and the defaults give.
  auto read = [](std::string_view text) { return json::read<CellsDesc>(*json::parse(text)); };
  auto error = [&](std::string_view text) {
    Result<CellsDesc> r = read(text);
    return r ? std::string("(read)") : r.error().message;
  };
  EXPECT_EQ(*read("{}"), CellsDesc{});
  // Slots past the end of a short array keep their defaults: unload 448, budget_ms 2 and dir
  // "cells".
  EXPECT_EQ(*read("[64, 200]"), (CellsDesc{64, 200, 448, 2, "cells"}));
  // Both values break the rules for a scene, yet they read here, so code that calls this reader
  // directly has to check them itself.
  EXPECT_EQ(*read(R"({"dir": "../x", "size": 0})"), (CellsDesc{0, 384, 448, 2, "../x"}));
  EXPECT_EQ(error(R"({"size": "big"})"), "invalid type: string \"big\", expected f32");
  EXPECT_EQ(error(R"({"dir": 5})"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(error(R"({"x": 5})"), "unknown field `x`, expected one of `size`, `load`, `unload`, `budget_ms`, `dir`");
  EXPECT_EQ(error("true"), "invalid type: boolean `true`, expected struct CellsDesc");
  // The sixth item begins at column 19, after the five fields are filled.
  Result<CellsDesc> trailing = json::read_text<CellsDesc>("[1, 2, 3, 4, \"d\", 6]");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().message, "trailing characters at line 1 column 19");
}

}  // namespace
}  // namespace hv::play
