#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/files/model_file.h"

namespace hv::play {
namespace {

constexpr const char* kPartKeys =
    "`shape`, `position`, `rotation`, `scale`, `color`, `material`, `metallic`, `roughness`, `sides`, "
    "`detail`, `seed`, `sea`, `ice`, `moisture`, `style`, `mountains`, `relief`, `rivers`";

std::string model_error(std::string_view text) {
  auto r = ModelFile::from_text(text);
  return r ? "read" : r.error().message;
}

TEST(ModelFile, ReadsPartsKeepingWhatWasGiven) {
  auto m = ModelFile::from_text(R"({"parts": [
    {"shape": "cube", "position": [0, 1, 0], "scale": 0.5, "color": "#ff8800", "material": null, "sides": 2},
    {"scale": [1, 2, 3], "color": [0.1, 0.2, 0.3], "seed": 4294967295, "style": "poly"}
  ]})");
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_EQ(m->parts.size(), 2u);
  const Part& a = m->parts[0];
  EXPECT_EQ(a.shape, "cube");
  EXPECT_EQ(a.scale, engine::ScaleDesc(0.5f));
  EXPECT_EQ(a.color, engine::Color(std::string("#ff8800")));
  EXPECT_FALSE(a.material);
  EXPECT_EQ(a.sides, 2u);  // the range is the build's
  EXPECT_FALSE(a.rotation);
  EXPECT_EQ(m->parts[1].shape, "");  // left out
  EXPECT_EQ(m->parts[1].seed, 4294967295u);
  EXPECT_TRUE(ModelFile::from_text("{}")->parts.empty());
}

TEST(ModelFile, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"parts": null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"parts": [{"shape": null}]})", "invalid type: null, expected a string at line 1 column 25"},
      {R"({"parts": [{"seed": 1, "seed": 2}]})", "duplicate field `seed` at line 1 column 29"},
      {R"({"parts": [{"Shape": "cube"}]})",
       std::string("unknown field `Shape`, expected one of ") + kPartKeys + " at line 1 column 19"},
      {R"({"parts": [{"sides": 2.5}]})", "invalid type: floating point `2.5`, expected u32 at line 1 column 24"},
      {R"({"parts": [{"sides": -3}]})", "invalid value: integer `-3`, expected u32 at line 1 column 23"},
      {R"({"parts": [{"position": [1, 2]}]})",
       "invalid length 2, expected an array of length 3 at line 1 column 30"},
      {R"({"parts": [{"scale": "big"}]})",
       "data did not match any variant of untagged enum ScaleDesc at line 1 column 26"},
      {R"({"parts": [{"color": [1, 2, 3, 4]}]})",
       "data did not match any variant of untagged enum Color at line 1 column 33"},
      {R"({"parts": [3]})", "invalid type: integer `3`, expected struct Part at line 1 column 12"},
      {R"({"parts": [], "name": "x"})", "unknown field `name`, expected `parts` at line 1 column 20"},
      {R"({"parts": []} })", "trailing characters at line 1 column 15"},
      {R"("cube")", "invalid type: string \"cube\", expected struct ModelFile at line 1 column 6"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(model_error(text), message) << text;
}

TEST(ModelFile, WrittenFileHoldsOnlyGivenKeysInRecordOrder) {
  ModelFile m;
  Part p;
  p.shape = "cylinder";
  p.sides = 6;
  p.color = engine::Color(std::array<float, 3>{1, 0.5f, 0.1f});
  p.scale = engine::ScaleDesc(2.0f);
  p.position = std::array<float, 3>{0, 20, -0.25f};
  p.roughness = 0.1f;
  m.parts = {p, Part{.shape = "cube"}};
  const std::string text = model_file_text(m);
  EXPECT_EQ(text,
            "{\n"
            "  \"parts\": [\n"
            "    {\n"
            "      \"shape\": \"cylinder\",\n"
            "      \"position\": [\n        0.0,\n        20.0,\n        -0.25\n      ],\n"
            "      \"scale\": 2.0,\n"
            "      \"color\": [\n        1.0,\n        0.5,\n        0.1\n      ],\n"
            "      \"roughness\": 0.1,\n"
            "      \"sides\": 6\n"
            "    },\n"
            "    {\n      \"shape\": \"cube\"\n    }\n"
            "  ]\n"
            "}\n");
  auto back = ModelFile::from_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  // The root-file entry lists keys sorted instead.
  const json::Value sorted = model_file_to_value(m, false);
  EXPECT_EQ(sorted.find("parts")->items()[0].members()[0].name(), "color");
  EXPECT_EQ(json::to_text(model_file_to_value(ModelFile{}, true)), R"({"parts":[]})");
}

TEST(ModelFile, LocateModelErrorPointsAtTheRootFileEntry) {
  const ModelLabels labels{{"tree", "models.json (tree, line 4)"}};
  EXPECT_EQ(locate_model_error("models/tree.json: part 0: unknown shape or model \"tre\"", labels),
            "models.json (tree, line 4): part 0: unknown shape or model \"tre\"");
  EXPECT_EQ(locate_model_error("models/tree.json: invalid type: null at line 1 column 9", labels),
            "models.json (tree, line 4): invalid type: null");
  for (const char* unchanged : {"models/rock.json: no parts", "scenes/tree.json: x", "models/tree: no ending"})
    EXPECT_EQ(locate_model_error(unchanged, labels), unchanged);
}

TEST(ModelFile, PartsFromAValueKeepTheLaterOfRepeatedKeys) {
  auto parts = parts_from_value(*json::parse(R"([{"shape": "cube", "seed": 1, "seed": 2}])"));
  ASSERT_TRUE(parts);
  EXPECT_EQ((*parts)[0].seed, 2u);
  EXPECT_EQ(parts_from_value(json::Value()).error().message, "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace hv::play
