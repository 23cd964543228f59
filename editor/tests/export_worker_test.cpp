// The editor's export worker: a child `export` process, its output condensed
// into one message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "editor/actions/export_worker.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Googletest finds PrintTo by argument-dependent lookup, which does not search unnamed namespaces,
// so it stands between the two unnamed blocks. Without it a failed comparison would not print the
// outcome as readable text.
void PrintTo(const ExportOutcome& r, std::ostream* os) { *os << (r.done ? "done: " : "failed: ") << r.text; }

namespace {

// Serves the table below directly and five.sh through a shell script. It must stay free of single
// quotes, because the script wraps it in them.
const std::string kFiveLines =
    "Exported 11 files to out (1.0 MB)\n"
    "Run: out/Space.x86_64\n"
    "Included: game.json, scenes\n"
    "Left out: Halvern.toml, server\n"
    "Not exported, the engine does not read these: docs\n"
    "--zip skipped: this build has no zip writer. Zip the out folder by hand.\n";

// A child that exits with 0 keeps its first line, even an empty one, and later lines starting with
// "Not " or "--"; "Nothing" and "not three" fall out because case and the space count. Carriage
// returns and the last newline go, and a byte that is not UTF-8 becomes U+FFFD. Any other end
// takes the trimmed error stream, or names the exit code or signal when that is blank.
TEST(ExportOutcomeOf, KeepsTheFirstLineAndTheWarningsOrSaysWhyItFailed) {
  // A finished child: how it ended, then its two streams.
  const auto child = [](ExitStatus ended, std::string out, std::string err) {
    CapturedRun run;
    run.ended = ended;
    run.out = std::move(out);
    run.err = std::move(err);
    return run;
  };
  struct Case {
    CapturedRun end;
    ExportOutcome want;
  } cases[] = {
      {child({false, 0}, kFiveLines, ""),
       {true,
        "Exported 11 files to out (1.0 MB)\n"
        "Not exported, the engine does not read these: docs\n"
        "--zip skipped: this build has no zip writer. Zip the out folder by hand."}},
      {child({false, 0}, "", "ignored"), {true, ""}},
      {child({false, 0}, "first\r\nNot two\r\nNothing\r\nnot three\r\n--zipped", ""), {true, "first\nNot two\n--zipped"}},
      {child({false, 0}, "\nNot after an empty first line\n", ""), {true, "\nNot after an empty first line"}},
      {child({false, 0}, "bad \xFF byte\n", ""), {true, "bad \xEF\xBF\xBD byte"}},
      {child({false, 1}, "Exported 3 files\n", " \n\t "), {false, "The export failed (exit code: 1)"}},
      {child({false, 2}, "", " \r\n the out folder x is not empty \r\n"), {false, "the out folder x is not empty"}},
      {child({true, 9}, "Exported", ""), {false, "The export failed (signal: 9)"}},
      {child({true, 11}, "", "Segmentation fault\n"), {false, "Segmentation fault"}},
  };
  for (const auto& c : cases) EXPECT_EQ(export_result_of(c.end), c.want) << c.end.out << c.end.err;
}

class ExportWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder;
    // clearing it first drops what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("hv-export-worker-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A stand-in program: a shell script.
  fs::path script(const std::string& name, const std::string& body) {
    fs::path p = dir_ / name;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(write_file_atomic(p, "#!/bin/sh\n" + body));
    // The script is started as a program, which needs the execute bit.
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }

  ExportOutcome run(const fs::path& program, const fs::path& project, const fs::path& out) {
    auto reply = std::make_shared<Channel<ExportOutcome>>();
    // On a thread of its own, as the editor runs it.
    std::thread worker(export_worker, ExportJob{program, project, out, reply});
    // The join comes before the first try_recv, so a message the worker sent is already in the
    // channel and no waiting is needed.
    worker.join();
    auto result = reply->try_recv();
    EXPECT_TRUE(result);
    EXPECT_FALSE(reply->try_recv()) << "one job, one message";
    // A missing message becomes a recognisable failure here instead of the dereference of an empty
    // optional.
    return result.value_or(ExportOutcome{false, "(nothing sent)"});
  }

  fs::path dir_;
};

TEST_F(ExportWorker, RunsTheChildWithExportAndItsTwoFolders) {
  // Each argument is printed in its own brackets, so "my game" split at its space would show as
  // two.
  fs::path child = script("args.sh", "printf 'args:'; for a; do printf '[%s]' \"$a\"; done; echo\n");
  EXPECT_EQ(run(child, "my game", dir_ / "out"),
            (ExportOutcome{true, "args:[export][my game][" + (dir_ / "out").string() + "]"}));
  // The text is an argument to '%s', not the format, so printf copies it unchanged.
  fs::path five = script("five.sh", "printf '%s' '" + kFiveLines + "'\n");
  EXPECT_EQ(run(five, "g", "o").text,
            "Exported 11 files to out (1.0 MB)\n"
            "Not exported, the engine does not read these: docs\n"
            "--zip skipped: this build has no zip writer. Zip the out folder by hand.");
  EXPECT_EQ(run(script("silent.sh", "exit 0\n"), "g", "o"), (ExportOutcome{true, ""}));
}

TEST_F(ExportWorker, FailuresReadAsTheEditorShowsThem) {
  // Spaces alone on the error stream count as no message, so the exit code is reported.
  EXPECT_EQ(run(script("blank.sh", "echo '   ' >&2; exit 1\n"), "g", "o"),
            (ExportOutcome{false, "The export failed (exit code: 1)"}));
  // The doubled backslashes leave \r\n for the shell's printf to turn into real line ends, which
  // the trimming must then remove.
  EXPECT_EQ(run(script("msg.sh", "printf ' \\r\\n bad thing \\r\\n' >&2; exit 2\n"), "g", "o"),
            (ExportOutcome{false, "bad thing"}));
  // The shell kills itself with a signal it cannot catch, so the child ends without an exit code.
  EXPECT_EQ(run(script("killed.sh", "kill -KILL $$\n"), "g", "o"),
            (ExportOutcome{false, "The export failed (signal: 9)"}));
  // A program that cannot be started has no exit status at all and gets a wording of its own, with
  // the system's reason.
  EXPECT_EQ(run(dir_ / "no-such-program", "g", "o"),
            (ExportOutcome{false, "The export did not start: No such file or directory"}));
}

TEST_F(ExportWorker, AClosedChannelDropsTheResult) {
  auto reply = std::make_shared<Channel<ExportOutcome>>();
  reply->close();
  // Called on the test's own thread: the worker has to return although its channel is already
  // closed, or the test would hang here.
  export_worker({script("ok.sh", "echo Exported\n"), "g", "o", reply});
  EXPECT_FALSE(reply->try_recv());
}

}  // namespace
}  // namespace hv::editor
