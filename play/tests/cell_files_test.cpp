// Cells as text, cell files, and the thread that reads them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "game_fixture.h"
#include "platform/threads/channel.h"
#include "play/cells/cell_file.h"
#include "play/cells/cell_key.h"
#include "play/cells/cell_reader.h"
#include "play/scene/apply_scene.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// Writing and parsing must be exact inverses over the whole 32-bit range, including the lowest
// value, whose positive counterpart does not fit in an int32_t.
TEST(CellKeys, EveryWrittenTextReadsBack) {
  const CellKey cells[] = {{0, 0}, {-2, 5}, {3, -1}, {12, -7}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {-1, -1}};
  for (CellKey c : cells) {
    const std::string text = cell_key_text(c);
    EXPECT_EQ(parse_cell_key(text), c) << text;
  }
  EXPECT_EQ(cell_key_text({-2, 5}), "-2_5");
  EXPECT_EQ(cell_key_text({12, -7}), "12_-7");
}

// Each cell has exactly one spelling, so two files can never claim the same cell. "01_2", "+1_2"
// and "-0_1" would be second names for cells that already have one, so they are refused although a
// lenient number parser would take them. The numbers just past either 32-bit limit must fail
// rather than wrap, and ".json" has to be removed before parsing.
TEST(CellKeys, OnlyTheWrittenFormNamesACell) {
  const struct {
    const char* text;
    std::optional<CellKey> cell;
  } cases[] = {
      {"0_0", CellKey{0, 0}},
      {"-2_5", CellKey{-2, 5}},
      {"3_-1", CellKey{3, -1}},
      {"-2147483648_2147483647", CellKey{INT32_MIN, INT32_MAX}},
      {"1_2_3", std::nullopt},
      {"+1_2", std::nullopt},
      {"1_+2", std::nullopt},
      {"01_2", std::nullopt},
      {"1_02", std::nullopt},
      {"-0_1", std::nullopt},
      {"1_", std::nullopt},
      {"_1", std::nullopt},
      {"1-2", std::nullopt},
      {"-_1", std::nullopt},
      {"2147483648_0", std::nullopt},
      {"0_-2147483649", std::nullopt},
      {"99999999999999999999_0", std::nullopt},
      {"", std::nullopt},
      {"_", std::nullopt},
      {" 1_2", std::nullopt},
      {"1_2 ", std::nullopt},
      {"1_2.json", std::nullopt},
      {"0x1_2", std::nullopt},
  };
  // The text is printed in quotes so that the empty case and those with a blank at one end can be
  // told apart in a failure.
  for (const auto& c : cases) EXPECT_EQ(parse_cell_key(c.text), c.cell) << '"' << c.text << '"';
}

// Backslashes become slashes and slashes are trimmed at both ends, but doubled ones inside stay:
// "a\\b" with two backslashes gives "a//b". Trimming has to see the converted text, or the mixed
// ends in the last case would not come off.
TEST(CellKeys, FolderTextAndNamingText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\cells\\", "cells"}, {"/world/cells//", "world/cells"}, {"a\\\\b", "a//b"},
      {"///", ""},           {"cells", "cells"},                {"\\/a/\\", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_slashes(c.in), c.out) << c.in;

  EXPECT_EQ(cell_file_naming_text("cells/a.json", false),
            "cells/a.json: cell files are named <x>_<z>.json with whole numbers");
  EXPECT_EQ(cell_file_naming_text("cells/a.json", true),
            "cells/a.json: cell files are named <x>_<z>.json with whole numbers, like 0_0.json or -2_5.json");
}

// The places of the loaded entities in their file. A refused entity leaves a gap instead of moving
// the later ones up.
std::vector<uint64_t> indices(const ParsedCell& parsed) {
  std::vector<uint64_t> out;
  for (const auto& [i, d] : parsed.entities) out.push_back(i);
  return out;
}

TEST(CellFiles, EmptyFormsAreEmptyCells) {
  // A cell file may be an object with an optional "entities" field, or an array whose single
  // optional element is the entity list. That makes "[]" a file without a list and "[[]]" one with
  // an empty list.
  for (const char* text : {"{}", "[]", R"({"entities": []})", "[[]]", " \r\n\t{}\n"}) {
    const ParsedCell parsed = parse_cell_file(text, "cells/0_0.json", {0, 0}, 128);
    EXPECT_TRUE(parsed.entities.empty()) << text;
    EXPECT_TRUE(parsed.errors.empty()) << text << ": " << (parsed.errors.empty() ? "" : parsed.errors[0]);
  }
}

// Errors in the file's form discard everything, even the good entity "a" in the first case, and
// leave exactly one error that starts with the file's label. A number too large for a 32-bit
// float, such as 1e39, belongs here too, although it sits inside a single entity.
TEST(CellFiles, AWholeFileFailureLoadsNothing) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"entities": [{"name": "a"}], "extra": 1})", "unknown field `extra`, expected `entities`"},
      {R"({"entities": [], "entities": []})", "duplicate field `entities`"},
      {R"(5)", "CellFile"},
      {R"([[], []])", "line 1"},
      {R"({} x)", "line 1"},
      {"", "line 1"},
      {R"({"entities": [{"mass": 1e39}]})", "larger than a number field holds"},
  };
  for (const auto& c : cases) {
    const ParsedCell parsed = parse_cell_file(c.text, "cells/0_0.json", {0, 0}, 128);
    EXPECT_TRUE(parsed.entities.empty()) << c.text;
    ASSERT_EQ(parsed.errors.size(), 1u) << c.text;
    EXPECT_TRUE(parsed.errors[0].starts_with("cells/0_0.json: ")) << parsed.errors[0];
    EXPECT_NE(parsed.errors[0].find(c.error), std::string::npos) << parsed.errors[0];
  }
}

TEST(CellFiles, EachEntityIsTestedOnItsOwn) {
  // A prefab in the middle: the other two load with their places in the file.
  ParsedCell parsed = parse_cell_file(R"({"entities": [{"name": "a"}, {"name": "b", "prefab": "tree"}, {}]})",
                                      "cells/0_0.json", {0, 0}, 128);
  // The refused prefab keeps its place 1, so the last entity is still 2. That one has neither name
  // nor position and loads as an entity at the origin.
  EXPECT_EQ(indices(parsed), (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(parsed.errors, std::vector<std::string>{"cells/0_0.json: entity 1 (b): prefab is not supported in cell "
                                                    "files yet; write the entity's fields out"});

  // The border belongs to the cell on its positive side.
  parsed = parse_cell_file(R"([[{"name": "in", "position": [127.9, 0, 0]}, {"name": "rock", "position": [128, 0, 0]}]])",
                           "cells/0_0.json", {0, 0}, 128);
  // A cell covers its lower border but not its upper one: 127.9 is inside 0_0, while 128 already
  // belongs to 1_0.
  EXPECT_EQ(indices(parsed), std::vector<uint64_t>{0});
  EXPECT_EQ(parsed.errors, std::vector<std::string>{"cells/0_0.json: entity 1 (rock): position [128, 0, 0] is outside "
                                                    "cell 0_0 (x 0 to 128, z 0 to 128); move it to the cell file it "
                                                    "stands in"});

  // No position is the origin: in cell 0_0 only.
  EXPECT_TRUE(parse_cell_file(R"({"entities": [{}]})", "c/0_0.json", {0, 0}, 128).errors.empty());
  // Cell -1_0 runs from -128 up to but not including 0, so an entity without a position is outside
  // it. Without a name, the message gives only the entity's place.
  parsed = parse_cell_file(R"({"entities": [{}]})", "c/-1_0.json", {-1, 0}, 128);
  EXPECT_EQ(parsed.errors, std::vector<std::string>{"c/-1_0.json: entity 0: position [0, 0, 0] is outside cell -1_0 "
                                                    "(x -128 to 0, z 0 to 128); move it to the cell file it stands in"});

  // Numbers in their shortest 32-bit text.
  parsed = parse_cell_file(R"({"entities": [{"position": [-0.5, 1.5, 64.25]}]})", "c/0_0.json", {0, 0}, 64.25f);
  EXPECT_EQ(parsed.errors, std::vector<std::string>{"c/0_0.json: entity 0: position [-0.5, 1.5, 64.25] is outside "
                                                    "cell 0_0 (x 0 to 64.25, z 0 to 64.25); move it to the cell file "
                                                    "it stands in"});
  // As a double, 0.1f is slightly more than 0.1 and would print with a long tail of digits. The
  // message has to show the borders of cell 1_0 as 0.1 and 0.2.
  parsed = parse_cell_file(R"({"entities": [{"position": [0.35, 0, 0]}]})", "c/1_0.json", {1, 0}, 0.1f);
  ASSERT_EQ(parsed.errors.size(), 1u);
  EXPECT_NE(parsed.errors[0].find("position [0.35, 0, 0] is outside cell 1_0 (x 0.1 to 0.2, z 0 to 0.1)"),
            std::string::npos)
      << parsed.errors[0];
}

// Calls the reading function directly on the test's own thread, so these results do not depend on
// timing. The label is both the path below the project folder and the start of every error; cells
// are 128 wide.
class CellReader : public testing::ProjectTest {
 protected:
  CellResult read(std::string_view label, CellKey cell) {
    return read_cell_request(CellRequest{project, std::string(label), cell, 128});
  }
};

// `existed` tells an empty spot in the world from a file that could not be used. Only a missing
// file clears it, and without an error; a folder, an oversized file or a link sets it and reports
// one.
TEST_F(CellReader, OnlyAMissingFileDidNotExist) {
  CellResult r = read("cells/0_0.json", {0, 0});
  EXPECT_FALSE(r.existed);
  EXPECT_TRUE(r.errors.empty());

  // A folder with a cell file's name: it can be found but not read as a file.
  fs::create_directories(project / "cells" / "1_0.json");
  r = read("cells/1_0.json", {1, 0});
  EXPECT_TRUE(r.existed);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_TRUE(r.errors[0].starts_with("cells/1_0.json: ")) << r.errors[0];

  // The three bytes of a UTF-8 byte order mark come first and must be skipped, as they are not
  // JSON. The x of 300 lies in cell 2_0, which spans 256 to 384.
  write("cells/2_0.json", "\xEF\xBB\xBF{\"entities\": [{\"name\": \"a\", \"position\": [300, 0, 5]}]}");
  r = read("cells/2_0.json", {2, 0});
  EXPECT_TRUE(r.existed);
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.entities.size(), 1u);
  EXPECT_EQ(r.entities[0].second.name, "a");
  EXPECT_EQ(r.cell, (CellKey{2, 0}));

  // A file far beyond the limit is not read (a sparse file: nothing written).
  {
    // The inner block closes the stream, so the empty file exists before resize_file, which cannot
    // create one.
    std::ofstream big(project / "cells" / "3_0.json");
  }
  fs::resize_file(project / "cells" / "3_0.json", std::uintmax_t{65} << 20);
  r = read("cells/3_0.json", {3, 0});
  EXPECT_TRUE(r.existed);
  EXPECT_EQ(r.errors, std::vector<std::string>{"cells/3_0.json: the file is larger than 64 MB"});

  // The reader never follows a link on the way to a cell file.
  fs::create_directories(project / "elsewhere");
  // The target is a valid empty cell file, which leaves the link as the only reason for the error.
  write("elsewhere/0_0.json", "{}");
  fs::create_directory_symlink(project / "elsewhere", project / "linked");
  r = read("linked/0_0.json", {0, 0});
  EXPECT_TRUE(r.existed);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_TRUE(r.errors[0].starts_with("linked/0_0.json: ")) << r.errors[0];
}

// Counts this process's threads with the given name. Linux lists each thread as a folder here,
// with its name in "comm". If a thread ends during the loop, its file can't be read, the line
// stays empty and it is not counted.
int threads_named(std::string_view name) {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ++count;
  }
  return count;
}

// Polls until the condition holds or the time is up. The condition is tried before the clock is
// looked at, so it runs at least once, and it may do work of its own, such as collecting results.
template <class Pred>
bool within_seconds(int seconds, Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(CellReader, TheThreadServesInOrderAndEndsWithItsLink) {
  write("cells/0_0.json", R"({"entities": [{"name": "a"}]})");
  Result<CellReaderLink> started = start_cell_reader();
  ASSERT_TRUE(started) << started.error().message;
  // Held in an optional so that the test can destroy the link at a moment of its choosing.
  std::optional<CellReaderLink> link(std::move(*started));
  // A weak pointer does not keep the channel alive, so its expiry shows that the link and the
  // thread have both let go.
  std::weak_ptr<Channel<CellRequest>> requests = link->requests();

  ASSERT_TRUE(link->send(CellRequest{project, "cells/0_0.json", {0, 0}, 128}));
  ASSERT_TRUE(link->send(CellRequest{project, "cells/5_5.json", {5, 5}, 128}));
  std::vector<CellResult> results;
  ASSERT_TRUE(within_seconds(10, [&] {
    // Takes at most one result per poll and keeps it, so the results stay in the order of arrival.
    // The second file does not exist, yet its request must be answered too, or the wait would run
    // out.
    if (std::optional<CellResult> r = link->try_recv()) results.push_back(std::move(*r));
    return results.size() == 2;
  }));
  EXPECT_EQ(results[0].cell, (CellKey{0, 0}));
  EXPECT_EQ(results[0].entities.size(), 1u);
  EXPECT_EQ(results[1].cell, (CellKey{5, 5}));
  EXPECT_FALSE(results[1].existed);
  // At least one rather than exactly one, because the count covers the whole process.
  EXPECT_GE(threads_named("cells"), 1);

  // Dropping the link closes the channels; the thread lets go of them as it ends.
  link.reset();
  EXPECT_TRUE(within_seconds(10, [&] { return requests.expired(); }));
}

TEST(CellReaderStart, AFailedStartGivesTheSystemText) {
  // Stands in for the step that starts the thread. It receives the thread's body and returns an
  // error without running it, and start_cell_reader must pass that message on unchanged.
  Result<CellReaderLink> link = start_cell_reader([&](std::function<void()>) -> Status {
    return fail("Resource temporarily unavailable");
  });
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().message, "Resource temporarily unavailable");
}

}  // namespace
}  // namespace hv::play
