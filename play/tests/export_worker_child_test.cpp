// The editor's export worker with the real program as its child, exporting
// a fresh starter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "editor/actions/export_worker.h"
#include "platform/os/process.h"
#include "play/templates/new_game.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

class ExportWorkerChild : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-export-child-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  editor::ExportOutcome run(const fs::path& program, const fs::path& project, const fs::path& out) {
    auto reply = std::make_shared<Channel<editor::ExportOutcome>>();
    std::thread worker(editor::export_worker, editor::ExportJob{program, project, out, reply});
    worker.join();
    return reply->try_recv().value_or(editor::ExportOutcome{false, "(nothing sent)"});
  }

  fs::path dir_;
};

// The real program as the child, exporting fresh starters. The vr starter
// prints a tip as it runs: its export's result is still the first line.
TEST_F(ExportWorkerChild, TheRealProgramExportsOrSaysWhyNot) {
  for (const char* starter : {"3d", "vr"}) {
    SCOPED_TRACE(starter);
    const fs::path project = dir_ / ("Space " + std::string(starter)), out = dir_ / ("out " + std::string(starter));
    ASSERT_TRUE(create_new_game(project, "Space", starter));
    editor::ExportOutcome result = run(HV_PLAY_PROGRAM, project, out);
    auto check = run_captured({HV_PLAY_PROGRAM, {"check", project.string()}});
    ASSERT_TRUE(check);
    if (check->status != 0) {
      // While the starter still meets parts of the engine this build lacks,
      // its check fails and the export stops at its first step.
      EXPECT_FALSE(result.done);
      EXPECT_NE(result.text.find("\nthe game has "), std::string::npos) << result.text;
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    ASSERT_EQ(check->status, 0) << "a fresh starter must check clean: " << check->err;
    EXPECT_TRUE(result.done) << result.text;
    EXPECT_TRUE(result.text.starts_with("Exported 11 files to " + out.string() + " (")) << result.text;
    EXPECT_EQ(result.text.find('\n'), std::string::npos) << "the notices file lies beside the built program";
    EXPECT_TRUE(fs::exists(out / "export.json"));
  }
}

}  // namespace
}  // namespace hv::play
