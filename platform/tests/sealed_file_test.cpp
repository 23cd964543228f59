#include "platform/os/sealed_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/files.h"

namespace hv {
namespace {

namespace fs = std::filesystem;

fs::path sealed_dir(const char* name) {
  fs::path dir = fs::temp_directory_path() / (std::string("hv_sealed_") + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  return dir;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(SealedFolder, SealsUnderAPrivateKeyAndReadsBack) {
  const fs::path root = sealed_dir("roundtrip");
  SealedFolder folder(root / "Halvern Engine");
  auto missing = folder.read("credentials/a");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is_not_sealed_yet(missing.error()));
  ASSERT_TRUE(folder.write("credentials/a", "secret-value"));
  EXPECT_EQ(folder.read("credentials/a").value(), "secret-value");
  EXPECT_EQ(mode_of(root / "Halvern Engine"), 0700u);
  EXPECT_EQ(mode_of(root / "Halvern Engine" / "credentials"), 0700u);
  EXPECT_EQ(mode_of(root / "Halvern Engine" / "credentials" / "a"), 0600u);
  EXPECT_EQ(mode_of(root / "Halvern Engine" / "sealing.key"), 0600u);
  EXPECT_EQ(fs::file_size(root / "Halvern Engine" / "sealing.key"), 32u);
  auto bytes = read_file(root / "Halvern Engine" / "credentials" / "a");
  EXPECT_EQ(bytes->find("secret"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "Halvern Engine" / "credentials" / "a.tmp"));
  // Another key does not open it, and says so without showing anything.
  fs::remove(root / "Halvern Engine" / "sealing.key");
  ASSERT_TRUE(folder.write("credentials/b", "other"));
  auto foreign = folder.read("credentials/a");
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error().message.find("does not open with this user's sealing key"), std::string::npos);
  EXPECT_TRUE(folder.remove("credentials/a"));
  EXPECT_TRUE(folder.remove("credentials/a"));
  fs::remove_all(root);
}

TEST(SealedFolder, RefusesAKeyFileThatOthersCouldReadOrThatIsALink) {
  const fs::path root = sealed_dir("refuse");
  SealedFolder folder(root);
  ASSERT_TRUE(folder.write("x", "v"));
  const fs::path key = root / "sealing.key";
  ::chmod(key.c_str(), 0644);
  auto open = folder.read("x");
  ASSERT_FALSE(open);
  EXPECT_NE(open.error().message.find("may be read or changed by other users"), std::string::npos);
  EXPECT_FALSE(folder.write("x", "w"));
  ::chmod(key.c_str(), 0600);
  fs::rename(key, root / "real.key");
  fs::create_symlink(root / "real.key", key);
  auto linked = folder.read("x");
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().message.find("is a link"), std::string::npos);
  // A short key file is no key.
  fs::remove(key);
  ASSERT_TRUE(write_file_atomic(key, "short"));
  ::chmod(key.c_str(), 0600);
  auto short_key = folder.read("x");
  ASSERT_FALSE(short_key);
  EXPECT_NE(short_key.error().message.find("does not hold a sealing key of 32 bytes"), std::string::npos);
  fs::remove_all(root);
}

}  // namespace
}  // namespace hv
