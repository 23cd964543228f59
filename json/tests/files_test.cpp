// Reading project text files and the atomic save.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "json/files/save.h"
#include "json/files/text_file.h"
#include "platform/fs/files.h"

namespace hv::json {
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv_json_files_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, std::string_view bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A file of `size` zero bytes with `tail` written at `tail_at`; sparse, so quick.
  fs::path sized(const std::string& name, std::size_t size, std::string_view tail = {}, std::size_t tail_at = 0) {
    fs::path p = dir_ / name;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    if (!tail.empty()) {
      EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tail_at)),
                static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
    return p;
  }
  std::string slurp(const fs::path& p) { return *read_file(p); }
  fs::path dir_;
};

TEST_F(Files, ByteOrderMarkIsDropped) {
  EXPECT_EQ(*read_bundle_text(write("a.json", "\xEF\xBB\xBF{}")), "{}");
  EXPECT_EQ(*read_bundle_text(write("b.json", "\xEF\xBB\xBF")), "");
  EXPECT_EQ(*read_bundle_text(write("c.json", "x\xEF\xBB\xBFy")), "x\xEF\xBB\xBFy");
}

TEST_F(Files, InvalidTextAndMissingFiles) {
  EXPECT_EQ(read_bundle_text(write("bad.json", "{\"a\": \"\xC3\x28\"}")).error().message,
            "stream did not contain valid UTF-8");
  auto missing = read_bundle_text(dir_ / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_found(missing.error()));
  EXPECT_FALSE(read_bundle_text(dir_));
}

TEST_F(Files, SizeLimit) {
  EXPECT_EQ(read_bundle_text(sized("exact.json", kBundleTextLimit))->size(), kBundleTextLimit);
  EXPECT_EQ(read_bundle_text(sized("over.json", kBundleTextLimit + 1)).error().message,
            "the file is larger than 64 MB");
  // A character cut by the limit reads as invalid text, not as too large.
  const std::size_t small = 1024 * 1024;
  EXPECT_EQ(read_bundle_text(sized("cut.json", small + 2, "\xC3\xA9", small), small).error().message,
            "stream did not contain valid UTF-8");
  EXPECT_EQ(read_bundle_text(sized("whole.json", small + 1, "\xC3\xA9", small - 1), small).error().message,
            "the file is larger than 1 MB");
}

TEST_F(Files, SaveWritesPrettyTextAndOneLineFeed) {
  Value doc = Value::object();
  doc["vsync"] = true;
  doc["window"] = Value::array({1280, 720});
  fs::path target = dir_ / "deep" / "er" / "settings.json";
  ASSERT_TRUE(save_json_atomic(target, doc));
  EXPECT_EQ(slurp(target), "{\n  \"vsync\": true,\n  \"window\": [\n    1280,\n    720\n  ]\n}\n");
  EXPECT_FALSE(fs::exists(dir_ / "deep" / "er" / "settings.json.tmp"));
}

TEST_F(Files, FailedSaveLeavesTheOldFileWhole) {
  fs::path target = write("settings.json", "{\"old\": 1}\n");
  fs::create_directory(dir_ / "settings.json.tmp");  // the temporary file cannot be made
  auto result = save_json_atomic(target, Value::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.rfind(target.string() + ": ", 0), 0u) << result.error().message;
  EXPECT_EQ(slurp(target), "{\"old\": 1}\n");
}

TEST_F(Files, JsonFileWritesOnlyWhenDirty) {
  JsonFile file{dir_ / "s.json", Value::object(), false};
  ASSERT_TRUE(save_json_atomic(file));
  EXPECT_FALSE(fs::exists(dir_ / "s.json"));
  file.dirty = true;
  ASSERT_TRUE(save_json_atomic(file));
  EXPECT_FALSE(file.dirty);
  EXPECT_EQ(slurp(dir_ / "s.json"), "{}\n");
  JsonFile nowhere{std::nullopt, Value::object(), true};
  ASSERT_TRUE(save_json_atomic(nowhere));
  EXPECT_FALSE(nowhere.dirty);
  // A failed write keeps the document marked, and the next save retries.
  fs::create_directories(dir_ / "blocked");
  JsonFile failing{dir_ / "blocked", Value::object(), true};
  EXPECT_FALSE(save_json_atomic(failing));
  EXPECT_TRUE(failing.dirty);
  failing.path = dir_ / "t.json";
  ASSERT_TRUE(save_json_atomic(failing));
  EXPECT_FALSE(failing.dirty);
  EXPECT_EQ(slurp(dir_ / "t.json"), "{}\n");
}

}  // namespace
}  // namespace hv::json
