// The workspace against the real gopls on a small trusted module without
// dependencies: nothing is fetched, the module cache and the build cache
// live in the test's own folder.

#include <gtest/gtest.h>

#include <cstdlib>

#include "code/text/paths.h"
#include "code/text/words.h"
#include "code/workspace/workspace.h"
#include "fake_servers.h"
#include "platform/os/program_search.h"
#include "workspace_fixture.h"

namespace hv::code {
namespace {

namespace fs = std::filesystem;

// gopls and go take their folders from the environment, so the fixture changes it for the whole
// process and keeps the former values in saved_ for TearDown.
class RealGoplsTest : public ::testing::Test, public test::WorkspaceHarness {
 protected:
  void SetUp() override {
    // On a CI machine a missing program fails the test, elsewhere it only skips it. TearDown runs
    // in both cases, with base_ still empty.
    if (!find_program("gopls") || !find_program("go")) {
      if (std::getenv("CI")) FAIL() << "gopls and go must be installed (scripts/bootstrap installs them)";
      GTEST_SKIP() << "gopls or go is not installed; scripts/bootstrap installs them";
    }
    // mkdtemp writes the real name over the X characters in place, so the string must be writable
    // and is a usable path only after the call.
    std::string pattern = (fs::temp_directory_path() / "hv-gopls-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    module_ = base_ / "module";
    // A variable that was not set is kept as nullopt, so that TearDown can unset it and not leave
    // it empty. The value is copied before setenv, which may invalidate the pointer from getenv.
    for (const auto& [name, folder] : {std::pair{"HOME", "home"}, {"GOPATH", "gopath"}, {"GOCACHE", "cache"}}) {
      fs::create_directories(base_ / folder);
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
      ::setenv(name, (base_ / folder).c_str(), 1);
    }
    // GOPROXY=off makes go refuse downloads, so a dependency added to the module would fail here.
    for (const auto& [name, value] : {std::pair{"GOPROXY", "off"}, {"GOFLAGS", "-mod=mod"}, {"GO111MODULE", "on"}}) {
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
      ::setenv(name, value, 1);
    }
    test::write_text(module_ / "go.mod", "module example.com/game\n\ngo 1.19\n");
    ws.root = module_.string();
    ws.trusted_folders = {normalize_path(module_.string())};
  }
  void TearDown() override {
    // The servers go first, while the environment and the folder they were started with still
    // exist.
    ws.servers.clear();
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // With an error code remove_all does not throw, so leftovers in the folder cannot fail the
    // test.
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  // Nothing else drives the servers here, so their messages are handled by the update call between
  // two looks at the condition, for up to 60 seconds.
  bool until(const std::function<bool()>& done) {
    return test::eventually(
        done, [&] { ws.update_language_servers(); }, std::chrono::seconds(60));
  }

  fs::path base_, module_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RealGoplsTest, AnUnusedVariableIsAProblemAndFmtPrOffersItsPrints) {
  const std::string text = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tx := 1\n\tfmt.Println()\n}\n";
  test::write_text(module_ / "main.go", text);
  CodeDocument& doc = open("main.go", text);
  ASSERT_TRUE(doc.keep_tabs);
  ws.current = 0;
  // A server failure also ends the wait, so the next assertion can show its text without running
  // into the timeout.
  ASSERT_TRUE(until([&] { return !ws.documents[0].problems.empty() || !ws.server_failures.empty(); }))
      << "no diagnostics from gopls";
  ASSERT_TRUE(ws.server_failures.empty()) << ws.server_failures.begin()->second;
  const CodeProblem& p = ws.documents[0].problems[0];
  EXPECT_NE(p.message.find("x declared but not used"), std::string::npos) << p.message;
  EXPECT_EQ(p.line, 6u);
  EXPECT_EQ(p.column, 5u) << "the tab is four columns in the editor";
  EXPECT_FALSE(p.is_warning);

  // "fmt.Pr" with the caret after it.
  CodeDocument& d = ws.documents[0];
  const std::string typed = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Pr\n}\n";
  d.set_text(normalize_text(typed), t);
  // Columns start at 1 and the tab takes four: 4 + 6 characters of "fmt.Pr" + 1 gives column 11
  // for the caret.
  d.head = d.anchor = line_column_to_char(d.text, 6, 11);
  ASSERT_EQ(word_before(d.text.str(), d.head).prefix, "Pr");
  ws.server_completion_requested = true;
  ASSERT_TRUE(until([&] { return ws.completions.has_value(); })) << "no completions from gopls";
  std::vector<std::string> labels;
  for (const CompletionItem& i : ws.completions->items) labels.push_back(i.label);
  for (const char* want : {"Print", "Printf", "Println"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want << " in " << ::testing::PrintToString(labels);
  // The completion replaces only "Pr", so it starts after the tab and "fmt.", at 4 + 4 + 1 =
  // column 9.
  EXPECT_EQ(ws.completions->start, line_column_to_char(d.text, 6, 9));
}

}  // namespace
}  // namespace hv::code
