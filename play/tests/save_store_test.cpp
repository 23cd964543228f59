// The save store on disk: slot names, the limits at their exact bounds, the
// load checks in their order, the record's forms, the listing and deleting.

#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>
#include <string>

#include "platform/text/quote.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/saves/save_file.h"
#include "play/saves/save_slots.h"
#include "play/saves/save_store.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

class SaveStoreTest : public ProjectTest {
 protected:
  fs::path folder() const { return root_ / "saves"; }
  SaveStore store() const { return SaveStore(folder()); }
  void put(std::string_view name, std::string_view text) {
    fs::create_directories(folder());
    ASSERT_TRUE(write_file_atomic(folder() / std::string(name), text)) << name;
  }
  std::string on_disk(std::string_view name) const {
    Result<std::string> bytes = read_file(folder() / std::string(name));
    return bytes ? *bytes : "<missing>";
  }
  std::string slot_error(std::string_view slot) const { return folder().string() + "/" + std::string(slot) + ".json: "; }
};

constexpr std::string_view kBad = ": use 1 to 64 letters, digits, _ or -";

TEST_F(SaveStoreTest, SlotNamesFollowTheRuleWhateverTheOperation) {
  const std::string letters64(64, 'x'), letters65(65, 'x');
  for (std::string_view good : std::initializer_list<std::string_view>{"quick", "Slot_2", "a-b", "com", "COM10", "LPT", std::string_view(letters64)}) {
    EXPECT_TRUE(save_slot_path(folder(), good)) << good;
    EXPECT_EQ(*store().exists(good), false) << good;
  }
  for (std::string_view bad : std::initializer_list<std::string_view>{"", std::string_view(letters65), "a.b", "a b", "caf\xc3\xa9", "CON", "con", "Com1",
                               "lpt9", "nul", "AUX", "prn", "../x"}) {
    const std::string text = "bad slot name " + hv::quote(bad) + std::string(kBad);
    EXPECT_EQ(save_slot_path(folder(), bad).error().message, text) << bad;
    EXPECT_EQ(store().exists(bad).error().message, text) << bad;
    EXPECT_EQ(store().remove(bad).error().message, text) << bad;
    EXPECT_EQ(store().write(bad, "{}").error().message, text) << bad;
    EXPECT_EQ(store().read(bad, 1).error().message, text) << bad;
  }
  EXPECT_FALSE(fs::exists(folder())) << "nothing made for a refused name";
}

TEST_F(SaveStoreTest, SavingOverASlotKeepsTheFormerFileAndNeverLosesTheSlot) {
  ASSERT_TRUE(store().write("quick", "one"));
  EXPECT_EQ(on_disk("quick.json"), "one");
  EXPECT_FALSE(fs::exists(folder() / "quick.prev.json"));
  ASSERT_TRUE(store().write("quick", "two"));
  EXPECT_EQ(on_disk("quick.json"), "two");
  EXPECT_EQ(on_disk("quick.prev.json"), "one");
  const Result<WrittenSave> third = store().write("quick", "three!");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->path, folder() / "quick.json");
  EXPECT_EQ(third->size, 6u);
  EXPECT_EQ(on_disk("quick.json"), "three!");
  EXPECT_EQ(on_disk("quick.prev.json"), "two");
  // The copy is a file of its own: the next save does not change it through a shared link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / "quick.prev.json")));
  for (std::string_view left : {"quick.json.tmp", "quick.prev.json.tmp"}) EXPECT_FALSE(fs::exists(folder() / left)) << left;
}

// Links planted at the names a save writes through (the slot's temporary,
// the previous copy's staging name) or a temporary a crash left: the save
// lands in the slot, and the files the links point at stay as they were.
TEST_F(SaveStoreTest, ASaveNeverWritesThroughAPlantedLinkOrStopsAtAStaleTemporary) {
  const fs::path outside = root_ / "outside.txt";
  ASSERT_TRUE(write_file_atomic(outside, "precious"));
  struct Case {
    const char* what;
    bool slot_exists;
    std::string planted;  // name in the saves folder
    bool link;            // a link to `outside`, else a stale file
  };
  const Case cases[] = {
      {"link at the temporary of a new slot", false, "quick.json.tmp", true},
      {"link at the temporary of a slot saved before", true, "quick.json.tmp", true},
      {"link at the previous copy's staging name", true, "quick.prev.json.tmp", true},
      {"stale temporary", true, "quick.json.tmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (c.slot_exists) { ASSERT_TRUE(store().write("quick", "before")); }
    if (c.link)
      fs::create_symlink(outside, folder() / c.planted);
    else
      put(c.planted, "half a save from a run that crashed");
    ASSERT_TRUE(store().write("quick", "after"));
    EXPECT_EQ(on_disk("quick.json"), "after");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / "quick.json")));
    EXPECT_EQ(on_disk("quick.prev.json"), c.slot_exists ? "before" : "<missing>");
    EXPECT_EQ(read_file(outside).value(), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "quick.json.tmp")));
  }
}

TEST_F(SaveStoreTest, TheSizeLimitHoldsAtItsExactBoundBothWays) {
  const std::string exact(kSaveFileLimit, ' ');
  ASSERT_TRUE(store().write("big", exact));
  EXPECT_EQ(fs::file_size(folder() / "big.json"), kSaveFileLimit);
  EXPECT_EQ(store().write("big", exact + " ").error().message, slot_error("big") + "the save is 64 MB; the limit is 64 MB");
  EXPECT_EQ(store().write("big", std::string(70'000'000, ' ')).error().message,
            slot_error("big") + "the save is 66 MB; the limit is 64 MB");
  EXPECT_EQ(fs::file_size(folder() / "big.json"), kSaveFileLimit) << "a refused save touches no file";
  EXPECT_FALSE(fs::exists(folder() / "big.prev.json"));

  // Reading: exactly the limit passes the size check (and then is no JSON); one byte more is refused unread.
  EXPECT_EQ(store().read("big", 1).error().message.find("the file is over"), std::string::npos);
  put("over.json", exact + " ");
  EXPECT_EQ(store().read("over", 1).error().message, slot_error("over") + "the file is over 64 MB");
}

TEST_F(SaveStoreTest, AGameKeepsAtMostOneHundredSlots) {
  for (int i = 0; i < 99; ++i) put("s" + std::to_string(i) + ".json", "{}");
  put("notes.txt", "not a slot");
  put("s0.prev.json", "not a slot either");
  ASSERT_TRUE(store().write("s99", "{}")) << "the hundredth slot";
  EXPECT_EQ(store().names().size(), 100u);
  EXPECT_EQ(store().write("s100", "{}").error().message,
            slot_error("s100") + "a game keeps at most 100 save slots; delete one first");
  EXPECT_TRUE(store().write("s42", "{}")) << "saving over a slot is not counted";
}

TEST_F(SaveStoreTest, TheWriteBudgetIsTwoHundredFiftySixMegabytesAMinute) {
  using Clock = SaveBudget::Clock;
  const Clock::time_point t0 = Clock::now();
  const std::string refused = "saves wrote over 256 MB in the last minute; save less often";
  SaveBudget budget;
  ASSERT_TRUE(budget.charge(kSaveBudgetBytes - 10, t0));
  ASSERT_TRUE(budget.charge(10, t0 + std::chrono::seconds(30))) << "exactly the budget";
  EXPECT_EQ(budget.charge(1, t0 + std::chrono::seconds(59)).error().message, refused);
  EXPECT_TRUE(budget.charge(kSaveBudgetBytes, t0 + std::chrono::seconds(60)))
      << "a minute after the window's first save a new window opens, however recent the last save";
  EXPECT_EQ(budget.charge(1, t0 + std::chrono::seconds(61)).error().message, refused);

  // Through the store: every handle of one store draws on one budget; a new store starts afresh.
  const SaveStore shared = store();
  const SaveStore handle = shared;
  ASSERT_TRUE(shared.budget().charge(kSaveBudgetBytes - 4, t0));
  EXPECT_TRUE(handle.write("a", "1234", t0));
  EXPECT_EQ(shared.write("a", "5", t0).error().message, slot_error("a") + refused);
  EXPECT_EQ(on_disk("a.json"), "1234");
  EXPECT_TRUE(store().write("a", "5", t0));
}

TEST_F(SaveStoreTest, LoadsCheckTheFileBeforeTheRecordInOrder) {
  struct Case {
    std::string_view text;
    std::string message;  // after the path
  };
  const std::string newer = " is newer than this build's ";
  const Case cases[] = {
      {"[1, 2]", "missing or bad \"format\""},
      {"{}", "missing or bad \"format\""},
      {R"({"format": "1", "game_version": 1})", "missing or bad \"format\""},
      {R"({"format": 1.0, "game_version": 1})", "missing or bad \"format\""},
      {R"({"format": -1, "game_version": 1})", "missing or bad \"format\""},
      {R"({"format": 4294967296, "game_version": 1})", "missing or bad \"format\""},
      {R"({"format": 0})", "format 0 is not known"},
      {R"({"format": 2})", "format 2" + newer + "1"},
      {R"({"format": 1})", "missing or bad \"game_version\""},
      {R"({"format": 1, "game_version": 4})", "game_version 4" + newer + "3"},
      {"{\"format\": 1,", "EOF while parsing a value at line 1 column 13"},
  };
  for (const Case& c : cases) {
    put("s.json", c.text);
    EXPECT_EQ(store().read("s", 3).error().message, slot_error("s") + c.message) << c.text;
  }
  put("s.json", R"({"format": 1, "game_version": 3, "extra_key": true})");
  const auto read = store().read("s", 3);
  ASSERT_TRUE(read) << "the record's own rules come later";
  EXPECT_EQ(read->game_version, 3u);
  EXPECT_EQ(store().read("missing", 3).error().message, "no save \"missing\"; saves: s");
  fs::remove_all(folder());
  EXPECT_EQ(store().read("missing", 3).error().message, "no save \"missing\"; there are no saves");
}

TEST_F(SaveStoreTest, TheNoSaveTextListsTwentyNamesAndCountsTheRest) {
  for (int i = 10; i < 35; ++i) put("s" + std::to_string(i) + ".json", "{}");
  std::string names;
  for (int i = 10; i < 30; ++i) names += (names.empty() ? "" : ", ") + ("s" + std::to_string(i));
  EXPECT_EQ(store().read("x", 1).error().message, "no save \"x\"; saves: " + names + " and 5 more");
}

TEST_F(SaveStoreTest, TheListingIsNewestFirstTiesByNameAndUnreadableLast) {
  put("quick.json", R"({"saved_at": 50, "game_version": 2, "scene": "scenes/a.json"})");
  put("b.json", R"({"saved_at": 70})");
  put("a.json", R"({"saved_at": 70, "scene": 5})");
  put("broken.json", "{oops");
  put("neg.json", R"({"saved_at": -5, "game_version": 1.5})");
  put("Auto.json", R"([1])");
  put("quick.prev.json", R"({"saved_at": 99})");
  put("quick.json.tmp", "{}");
  put("nul.json", "{}");
  put("notes.txt", "{}");
  EXPECT_EQ(store().names(), (std::vector<std::string>{"Auto", "a", "b", "broken", "neg", "quick"}));
  std::vector<std::string> listed;
  for (const SlotInfo& info : store().slots()) listed.push_back(json::to_text(slot_info_json(info)));
  const std::vector<std::string> expected{
      R"({"game_version":0,"saved_at":70,"scene":"","slot":"a"})",
      R"({"game_version":0,"saved_at":70,"scene":"","slot":"b"})",
      R"({"game_version":2,"saved_at":50,"scene":"scenes/a.json","slot":"quick"})",
      R"({"game_version":0,"saved_at":0,"scene":"","slot":"Auto"})",
      R"({"error":")" + folder().string() + R"(/broken.json: key must be a string at line 1 column 2","game_version":0,"saved_at":0,"scene":"","slot":"broken"})",
      R"({"game_version":0,"saved_at":0,"scene":"","slot":"neg"})",
  };
  EXPECT_EQ(listed, expected);
  fs::remove_all(folder());
  EXPECT_TRUE(store().slots().empty());
}

TEST_F(SaveStoreTest, DeletingASlotTakesItsPreviousCopyToo) {
  ASSERT_TRUE(store().write("quick", "1"));
  ASSERT_TRUE(store().write("quick", "2"));
  ASSERT_TRUE(fs::exists(folder() / "quick.prev.json"));
  ASSERT_TRUE(store().remove("quick"));
  EXPECT_FALSE(fs::exists(folder() / "quick.json"));
  EXPECT_FALSE(fs::exists(folder() / "quick.prev.json"));
  // Only a previous copy: no slot, and the copy stays.
  put("old.prev.json", "1");
  EXPECT_EQ(store().remove("old").error().message, "no save \"old\"; there are no saves");
  EXPECT_TRUE(fs::exists(folder() / "old.prev.json"));
  fs::create_directories(folder() / "dir.json");
  EXPECT_EQ(*store().exists("dir"), false) << "a folder is no slot";
}

TEST_F(SaveStoreTest, TheRecordReadsFromObjectsAndArraysAndWritesInItsOwnOrder) {
  const std::string required = R"("format": 1, "game_version": 2, "saved_at": 3, "scene": "scenes/main.json",
                                   "time": 3, "world": {}, "game": null, "ui": [{}, ["hud"]])";
  Result<SaveFile> only = read_save_file(*json::parse("{" + required + "}"));
  ASSERT_TRUE(only) << only.error().message;
  EXPECT_TRUE(only->quests.empty() && only->inventories.empty() && only->cells.empty() && only->extra.empty());
  EXPECT_FALSE(only->sky);
  EXPECT_EQ(only->time, 3.0f);
  EXPECT_EQ(only->ui.open, std::vector<std::string>{"hud"});

  Result<SaveFile> same = read_save_file(*json::parse("{" + required + R"(, "sky": null, "quests": {}})"));
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *only);
  Result<SaveFile> array = read_save_file(*json::parse(R"([1, 2, 3, "scenes/main.json", 3, {}, null, {"state": {}, "open": ["hud"]}])"));
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(*array, *only);

  struct Refused {
    std::string text;
    std::string_view message;
  };
  const Refused refused[] = {
      {"{" + required + R"(, "version": 1})", "unknown field"},
      {"{" + required + R"(, "quests": null})", "invalid type"},
      {R"({"format": 1.0, "game_version": 2, "saved_at": 3, "scene": "s", "time": 3, "world": {}, "game": {}, "ui": [{}, []]})",
       "invalid type"},
      {R"({"format": 1, "game_version": 2, "saved_at": 3, "scene": "s", "time": 3, "world": {}, "game": {}, "ui": {"state": {}, "open": [], "screens": []}})",
       "unknown field"},
      {R"([1, 2, 3, "s", 3, {}, {}])", "struct SaveFile with 13 elements"},
      {R"([1, 2, 3, "s", 3, {}, {}, [{}, []], {}, {}, {}, null, {}, 14])", "fewer elements in array"},
      {R"([1, 2, 3, "s", 3, {}, {}, [{}]])", "struct SaveUi with 2 elements"},
      {"7", "struct SaveFile"},
      {R"({"format": 1})", "missing field `game_version`"},
  };
  for (const Refused& r : refused) {
    Result<SaveFile> read = read_save_file(*json::parse(r.text));
    ASSERT_FALSE(read) << r.text;
    EXPECT_NE(read.error().message.find(r.message), std::string::npos) << r.text << " -> " << read.error().message;
  }

  SaveFile save = *only;
  save.time = 0.1f;
  save.extra["z"] = json::Value(1);
  save.extra["a"] = json::Value(2);
  const std::string text = save_file_text(save);
  EXPECT_EQ(text,
            "{\n  \"format\": 1,\n  \"game_version\": 2,\n  \"saved_at\": 3,\n  \"scene\": \"scenes/main.json\",\n"
            "  \"time\": 0.1,\n  \"world\": {},\n  \"game\": null,\n  \"ui\": {\n    \"state\": {},\n    \"open\": [\n"
            "      \"hud\"\n    ]\n  },\n  \"quests\": {},\n  \"inventories\": {},\n  \"cells\": {},\n  \"sky\": null,\n"
            "  \"extra\": {\n    \"a\": 2,\n    \"z\": 1\n  }\n}");
  EXPECT_EQ(*read_save_file(*json::parse(text)), save) << "what is written reads back the same";
}

TEST_F(SaveStoreTest, TimeStaysFiniteSoThatEverySaveWrittenLoadsAgain) {
  constexpr float kMost = std::numeric_limits<float>::max();
  // As found: a `time` beyond the float range loaded as infinity, the next
  // save wrote it as null, and that save no longer loaded.
  Result<std::string> found = read_file(HV_TEST_DATA "/time-over-float-range.json");
  ASSERT_TRUE(found) << found.error().message;
  Result<SaveFile> loaded = read_save_file(*json::parse(*found));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->time, kMost);
  Result<SaveFile> again = read_save_file(*json::parse(save_file_text(*loaded)));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *loaded);

  struct Read {
    std::string_view time;
    float read;
  };
  for (const Read& r : {Read{"1e39", kMost}, Read{"-1e39", -kMost}, Read{"3.4028234e38", kMost}, Read{"1e-50", 0},
                        Read{"-2.5", -2.5f}}) {
    const std::string text = std::string(R"({"format": 1, "game_version": 1, "saved_at": 0, "scene": "s", "time": )") +
                             std::string(r.time) + R"(, "world": {}, "game": {}, "ui": [{}, []]})";
    Result<SaveFile> read = read_save_file(*json::parse(text));
    ASSERT_TRUE(read) << r.time << ": " << read.error().message;
    EXPECT_EQ(read->time, r.read) << r.time;
  }
  // No time a record can hold is written as something its reader refuses.
  struct Written {
    float time, read;
  };
  for (const Written& w : {Written{std::numeric_limits<float>::infinity(), kMost},
                           Written{-std::numeric_limits<float>::infinity(), -kMost},
                           Written{std::numeric_limits<float>::quiet_NaN(), 0}, Written{kMost, kMost}}) {
    SaveFile save = *loaded;
    save.time = w.time;
    const std::string text = save_file_text(save);
    Result<SaveFile> back = read_save_file(*json::parse(text));
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->time, w.read) << w.time;
  }
}

}  // namespace
}  // namespace hv::play
