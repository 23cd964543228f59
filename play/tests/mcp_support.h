#pragma once
// Shared set-up of the MCP tests: a temporary folder that also serves as the
// per-user config folder (so user skills never touch the real one), and the
// server run over a whole input text.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "play/mcp/server.h"

namespace hv::play {

namespace fs = std::filesystem;

class McpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("hv-mcp-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path skills_dir() const { return dir_ / "config" / "Halvern Engine" / "config" / "skills"; }

  struct Served {
    Status status;
    std::string output;
    std::vector<std::string> lines() const {
      std::vector<std::string> out;
      std::size_t start = 0;
      while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        out.push_back(output.substr(start, end - start));
        start = end + 1;
      }
      return out;
    }
  };

  // Runs the server over `input` as its standard input.
  Served serve(const std::string& input, McpOptions options = {}) {
    static int count = 0;
    const fs::path in = dir_ / ("in" + std::to_string(count) + ".txt");
    const fs::path out = dir_ / ("out" + std::to_string(count++) + ".txt");
    EXPECT_TRUE(write_file_atomic(in, input));
    int in_fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (options.program.empty()) options.program = "halvern-play";
    Served served{run_mcp_server(in_fd, out_fd, options), {}};
    ::close(in_fd);
    ::close(out_fd);
    served.output = read_file(out).value_or("");
    return served;
  }

  // The one reply to one request.
  json::Value ask(const std::string& line, McpOptions options = {}) {
    Served s = serve(line + "\n", options);
    EXPECT_TRUE(s.status) << s.status.error().message;
    auto lines = s.lines();
    EXPECT_EQ(lines.size(), 1u) << s.output;
    if (lines.empty()) return {};
    auto v = json::parse(lines[0]);
    EXPECT_TRUE(v) << lines[0];
    return v ? *v : json::Value();
  }

  fs::path dir_;
};

inline json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The text of a tool result's first block.
inline std::string result_text(const json::Value& result) {
  const json::Value* content = result.find("content");
  if (!content || content->empty()) return {};
  const json::Value* text = (*content)[0].find("text");
  return text ? std::string(text->as_string()) : std::string();
}

inline bool result_is_error(const json::Value& result) {
  const json::Value* e = result.find("isError");
  return e && e->as_bool();
}

}  // namespace hv::play
