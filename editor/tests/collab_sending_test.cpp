// The sending side of file sync: parts, the owner's copy job and the change
// scanner, through the queue a member client's input reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "editor/collab/file_sync.h"
#include "editor/collab/shared_projects.h"
#include "editor/collab/sync_sending.h"
#include "editor/tests/collab_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;
using Clock = std::chrono::steady_clock;
// Five of the scanner's periods in the tests: long enough to be sure.
constexpr std::chrono::milliseconds kQuiet{500};

TEST(FileParts, CutAFileIntoPartsOf512KiB) {
  struct Case {
    std::size_t size;
    std::size_t parts;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{kSyncPartBytes, 1}, Case{kSyncPartBytes + 1, 2},
                        Case{kSyncFileBytes, 32}}) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const auto parts = file_part_messages("a/b.bin", bytes);
    ASSERT_EQ(parts.size(), c.parts);
    std::string joined;
    for (const json::Value& p : parts) {
      EXPECT_EQ(p.find("offset")->number().u, joined.size());
      EXPECT_EQ(p.find("total")->number().u, c.size);
      joined += *decode_base64(p.find("data")->as_string());
    }
    EXPECT_EQ(joined, bytes);
  }
  EXPECT_EQ(json::to_text(file_part_messages("e.txt", "")[0]),
            R"({"data":"","kind":"file","offset":0,"path":"e.txt","total":0,"v":1})");
}

// The lines a copy job queues, read back as JSON.
std::vector<json::Value> run_copy(const fs::path& project, HaveMap have, std::uint64_t pace = 1'000'000'000) {
  auto [input, queue] = make_channel<std::string>();
  copy_project_to_member({project, 9, std::move(have), input, pace});
  input = HelperInput();
  std::vector<json::Value> lines;
  while (auto line = queue.try_recv()) {
    auto v = json::parse(*line);
    EXPECT_TRUE(v);
    EXPECT_EQ(json::string_member(*v, "op"), "send");
    EXPECT_EQ(v->find("to")->number().u, 9u);
    lines.push_back(*v->find("data"));
  }
  return lines;
}

TEST(CopyJob, SendsWhatTheMemberLacksAndEndsWithFilesDone) {
  TempFolder project("copy");
  project.write("game.json", "{}");
  project.write("scripts/a.luau", "print(1)");
  project.write("empty.txt", "");
  project.write("big.bin", std::string(kSyncFileBytes + 1, 'b'));
  project.write("max.bin", std::string(kSyncFileBytes, 'm'));
  project.write(".halvern/x.json", "hidden");

  auto lines = run_copy(project.path(), {});
  // empty.txt, game.json, 32 parts of max.bin, scripts/a.luau, files_done.
  ASSERT_EQ(lines.size(), 1u + 1u + 32u + 1u + 1u);
  EXPECT_EQ(json::string_member(lines[0], "path"), "empty.txt");
  EXPECT_EQ(json::string_member(lines[2], "path"), "max.bin");
  EXPECT_EQ(json::to_text(lines.back()),
            R"({"count":4,"kind":"files_done","skipped":[{"path":"big.bin","size":16777217}],"v":1})");

  // A member holding equal copies gets only the end, with count 0.
  auto have = parse_have_list(local_have_walk(project.path()).have);
  EXPECT_EQ(have.size(), 4u);
  lines = run_copy(project.path(), std::move(have));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("count")->number().u, 0u);
  // One file differs: only it travels.
  HaveMap one = parse_have_list(local_have_walk(project.path()).have);
  one["scripts/a.luau"] = 1;
  lines = run_copy(project.path(), std::move(one));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(json::string_member(lines[0], "path"), "scripts/a.luau");
}

TEST(CopyJob, KeepsToAMegabyteASecondAndStopsWhenTheQueueCloses) {
  TempFolder project("pace");
  for (int i = 0; i < 4; ++i) project.write("f" + std::to_string(i) + ".bin", std::string(500'000, 'p'));
  const auto start = Clock::now();
  auto lines = run_copy(project.path(), {}, kCopyBytesPerSecond);
  const auto took = Clock::now() - start;
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_GE(took, std::chrono::milliseconds(1990));
  EXPECT_LT(took, std::chrono::milliseconds(4000));

  // The member client went: the job ends at once, without files_done.
  auto [input, queue] = make_channel<std::string>();
  queue = ChannelReceiver<std::string>();
  const auto quick = Clock::now();
  copy_project_to_member({project.path(), 9, {}, input, kCopyBytesPerSecond});
  EXPECT_LT(Clock::now() - quick, std::chrono::milliseconds(400));
}

// Takes the scanner's records until `count` arrived or `wait` passed.
std::vector<FileChange> take_changes(ChangeScanner& scanner, std::size_t count,
                                     std::chrono::milliseconds wait = std::chrono::seconds(2)) {
  std::vector<FileChange> out;
  const auto deadline = Clock::now() + wait;
  while (out.size() < count && Clock::now() < deadline) {
    if (auto c = scanner.try_take()) out.push_back(std::move(*c));
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out;
}

// Replaces a file of the project at once, through a hidden file renamed
// over it (which keeps its last-write time): a walk in the middle of a slow
// write would see it part written, and rightly report that.
void replace_at_once(const TempFolder& project, const std::string& name, const std::string& bytes,
                     std::optional<fs::file_time_type> stamp = std::nullopt) {
  const std::string part = "." + name + ".part";
  project.write(part, bytes);
  if (stamp) fs::last_write_time(project.path() / part, *stamp);
  fs::rename(project.path() / part, project.path() / name);
}

TEST(ChangeScanner, ReportsChangedAndGoneFilesOnceAPeriod) {
  TempFolder project("scan");
  project.write("a.json", "one");
  project.write("b.json", "two");
  project.write("c.bin", std::string(kSyncFileBytes, 'c'));
  auto scanner = start_change_scanner(project.path(), {std::chrono::milliseconds(100)});
  ASSERT_TRUE(scanner);
  // What was there at the start is the baseline.
  EXPECT_TRUE(take_changes(*scanner, 1, kQuiet).empty());

  replace_at_once(project, "a.json", "changed");
  fs::rename(project.path() / "b.json", project.path() / "renamed.json");
  auto changes = take_changes(*scanner, 3);
  ASSERT_EQ(changes.size(), 3u);
  std::sort(changes.begin(), changes.end(), [](const auto& x, const auto& y) { return x.path < y.path; });
  EXPECT_EQ(changes[0].path, "a.json");
  EXPECT_EQ(changes[0].bytes, "changed");
  EXPECT_EQ(changes[0].hash, content_hash("changed"));
  EXPECT_EQ(changes[1].path, "b.json");
  EXPECT_TRUE(changes[1].deleted);
  EXPECT_EQ(changes[2].path, "renamed.json");
  EXPECT_FALSE(changes[2].deleted);

  // The same size and last-write time: the walk cannot tell.
  replace_at_once(project, "a.json", "CHANGED", fs::last_write_time(project.path() / "a.json"));
  EXPECT_TRUE(take_changes(*scanner, 1, kQuiet).empty());

  // A file that grows past 16 MiB stops being reported, also when it goes.
  replace_at_once(project, "c.bin", std::string(kSyncFileBytes + 1, 'c'));
  EXPECT_TRUE(take_changes(*scanner, 1, kQuiet).empty());
  fs::remove(project.path() / "c.bin");
  EXPECT_TRUE(take_changes(*scanner, 1, kQuiet).empty());
}

}  // namespace
}  // namespace hv::editor
