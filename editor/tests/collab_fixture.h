#pragma once
// Small project folders for the collaboration tests, and the payloads peers
// send.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "json/value/value.h"
#include "platform/tests/remove_folder.h"
#include "platform/text/base64.h"

#include "editor/collab/collab_client.h"

namespace hv::editor {
// Readable failures.
inline void PrintTo(const CollabStatus& s, std::ostream* os) { *os << (s.error ? "error: " : "") << s.text; }
}  // namespace hv::editor

namespace hv::editor::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, gone afterwards.
class TempFolder {
 public:
  explicit TempFolder(std::string_view name)
      : path_(fs::temp_directory_path() /
              ("hv-collab-" + std::string(name) + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { remove_folder_when_quiet(path_); }
  const fs::path& path() const { return path_; }

  void write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << bytes;
  }
  std::optional<std::string> read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path path_;
};

// One "file" payload.
inline json::Value file_part(std::string_view path, std::uint64_t offset, std::uint64_t total, std::string_view bytes) {
  json::Value m = json::Value::object();
  m.set("data", base64_encode(bytes));
  m.set("kind", "file");
  m.set("offset", offset);
  m.set("path", path);
  m.set("total", total);
  m.set("v", 1);
  return m;
}

inline json::Value delete_message(std::string_view path) {
  json::Value m = json::Value::object();
  m.set("kind", "delete");
  m.set("path", path);
  m.set("v", 1);
  return m;
}

}  // namespace hv::editor::testing
