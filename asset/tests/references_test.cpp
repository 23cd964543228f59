// Files beside the model: every reference checked before anything is
// opened, strictly inside the model's folder, and the checked file is the
// one read.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "asset/load/import_gltf.h"
#include "asset/load/references.h"
#include "fixture.h"

namespace hv::asset {
namespace {

using testing::GltfBuilder;
using testing::TempDir;
using testing::error_of;

// A document with one external buffer of 4 bytes at `uri`.
std::string buffer_at(const std::string& uri) {
  // The uri goes into the document exactly as given, with no percent-encoding added, so each test
  // controls the spelling the importer sees.
  GltfBuilder b;
  json::Value buffer = json::Value::object();
  buffer["byteLength"] = 4;
  buffer["uri"] = uri;
  b.doc["buffers"] = json::Value::array({buffer});
  return b.json_text();
}

// The same with an image at `uri` instead.
std::string image_at(const std::string& uri) {
  GltfBuilder b;
  json::Value image = json::Value::object();
  image["uri"] = uri;
  b.doc["images"] = json::Value::array({image});
  return b.json_text();
}

TEST(References, PathsLeavingTheFolderAreRefused) {
  TempDir outer;
  const std::filesystem::path dir = outer.path() / "model";
  outer.write("tex.png", "outside");
  outer.write("model/sub/tex.png", "inside");
  // "%2E%2E" decodes to ".." and "%2f" to "/", so these are caught only if the check looks at the
  // decoded name. "sub/.." and the empty uri climb no higher than the folder but name the folder
  // itself, and are refused too. The outer tex.png really exists, so following "../tex.png" would
  // find a file.
  const char* uris[] = {"../tex.png",   "sub/../../tex.png", "a\\..\\b.png",     "/tex.png",
                        "\\\\server\\share\\tex.png", "C:/tex.png", "file:///tex.png", "%2E%2E/tex.png",
                        "sub/..",       "",                  "%2fetc/passwd"};
  for (const char* uri : uris) {
    // Quoted as written: backslashes doubled.
    std::string want = "\"";
    // The message shows the uri before decoding: "%2E%2E/tex.png" is expected back with its
    // percent signs, and only backslashes change.
    for (const char c : std::string_view(uri)) want += c == '\\' ? std::string("\\\\") : std::string(1, c);
    want += "\" points outside the model's folder";
    EXPECT_EQ(error_of(import_gltf(buffer_at(uri), dir)), want) << uri;
    EXPECT_EQ(error_of(import_gltf(image_at(uri), dir)), want) << uri;
  }
}

TEST(References, NamesAreLookedUpAsDecoded) {
  TempDir dir;
  dir.write("my texture.bin", "abcd");
  dir.write("100%.bin", "abcd");
  dir.write("sub/x.bin", "abcd");
  // "%20" becomes a space, while the "%" in "100%.bin" has no two hex digits after it and stays.
  // Empty and "." segments drop out, so the last three spellings all reach sub/x.bin.
  for (const char* uri : {"my%20texture.bin", "100%.bin", "sub/./x.bin", "sub//x.bin", "./sub/x.bin"}) {
    EXPECT_EQ(error_of(import_gltf(buffer_at(uri), dir.path())), "imported") << uri;
  }
  const std::string folder_text = dir.path().string();
  // A folder is not accepted as a buffer and is reported like a name that does not exist. The
  // first name in the message is the uri as written, the second the full path tried.
  EXPECT_EQ(error_of(import_gltf(buffer_at("sub"), dir.path())),
            "missing file \"sub\" (looked for " + folder_text + "/sub)");
  EXPECT_EQ(error_of(import_gltf(buffer_at("gone.bin"), dir.path())),
            "missing file \"gone.bin\" (looked for " + folder_text + "/gone.bin)");
  // "+" is no space, and a zero byte never reaches the system cut short.
  EXPECT_EQ(error_of(import_gltf(buffer_at("my+texture.bin"), dir.path())),
            "missing file \"my+texture.bin\" (looked for " + folder_text + "/my+texture.bin)");
  // "%00" decodes to a zero byte. Handed on as a C string, the name would end there and match "my
  // texture.bin", which exists, so the import would wrongly succeed. The 38 characters compared
  // end at the closing quote of the uri.
  EXPECT_EQ(error_of(import_gltf(buffer_at("my%20texture.bin%00.png"), dir.path())).substr(0, 38),
            "missing file \"my%20texture.bin%00.png\"");
}

TEST(References, LinksAreRefusedEvenWhenTheyStayInside) {
  TempDir dir;
  dir.write("real.bin", "abcd");
  dir.write("sub/inner.bin", "abcd");
  // Link targets are relative to the folder holding the link, so "real.bin" and "sub" both lie
  // inside the model's folder. The refusals below are therefore about the link itself, whether it
  // is the last part of the path or a folder on the way.
  ASSERT_EQ(::symlink("real.bin", (dir.path() / "link.bin").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir.path() / "linked").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.bin", (dir.path() / "dangling.bin").c_str()), 0);
  EXPECT_EQ(error_of(import_gltf(buffer_at("real.bin"), dir.path())), "imported");
  EXPECT_EQ(error_of(import_gltf(buffer_at("link.bin"), dir.path())), "\"link.bin\" points outside the model's folder");
  EXPECT_EQ(error_of(import_gltf(buffer_at("linked/inner.bin"), dir.path())),
            "\"linked/inner.bin\" points outside the model's folder");
  EXPECT_EQ(error_of(import_gltf(buffer_at("dangling.bin"), dir.path())).substr(0, 29), "missing file \"dangling.bin\" (");
}

TEST(References, WithoutAFolderExternalFilesFail) {
  EXPECT_EQ(error_of(import_gltf(buffer_at("a.bin"), std::nullopt)),
            "\"a.bin\" is an external file, but no base directory was given");
  EXPECT_EQ(error_of(import_gltf(image_at("a.png"), std::nullopt)),
            "\"a.png\" is an external file, but no base directory was given");
  // A reference that leaves the folder says so first, folder or not.
  EXPECT_EQ(error_of(import_gltf(buffer_at("../a.bin"), std::nullopt)),
            "\"../a.bin\" points outside the model's folder");
}

TEST(References, NoFileIsOpenedBeforeEveryReferencePassed) {
  TempDir dir;
  dir.write("good.bin", "abcd");
  // The good buffer comes with a bad image. An importer that opened each file as it met the
  // reference would touch good.bin before reaching the image, and the watch would record it.
  GltfBuilder b;
  json::Value buffer = json::Value::object();
  buffer["byteLength"] = 4;
  buffer["uri"] = "good.bin";
  b.doc["buffers"] = json::Value::array({buffer});
  json::Value image = json::Value::object();
  image["uri"] = "../escape.png";
  b.doc["images"] = json::Value::array({image});

  // Non-blocking, so that a read with no event waiting returns -1 at once. The check for "nothing
  // was opened" relies on that; a blocking read would hang there.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, dir.path().c_str(), IN_OPEN | IN_ACCESS) < 0) {
    if (watch >= 0) ::close(watch);
    GTEST_SKIP() << "file watches are not available here, so opened files cannot be seen";
  }
  EXPECT_EQ(error_of(import_gltf(b.json_text(), dir.path())), "\"../escape.png\" points outside the model's folder");
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a file was opened before the references were checked";
  // Once every reference passes, the buffer is read.
  image["uri"] = "good.bin";
  b.doc["images"] = json::Value::array({image});
  // good.bin holds "abcd", which is no image, so this import gets past the references and fails
  // only at the image's encoding. By then the buffer has been opened, which leaves events to read.
  EXPECT_EQ(error_of(import_gltf(b.json_text(), dir.path())), "invalid glTF: unsupported image encoding");
  EXPECT_GT(::read(watch, events, sizeof events), 0);
  ::close(watch);
}

TEST(References, FilesOverTheLimitAreRefusedUnread) {
  TempDir dir;
  {
    std::ofstream(dir.path() / "big.bin");
  }
  // Growing the file sets its size without writing the contents. The limit is 512 * 1024 * 1024 =
  // 536870912 bytes, and the file is one byte longer.
  std::filesystem::resize_file(dir.path() / "big.bin", kMaxModelFileBytes + 1);
  EXPECT_EQ(error_of(import_gltf(buffer_at("big.bin"), dir.path())), "model file is over 536870912 bytes");
}

TEST(ModelFolder, TheCheckedFileIsTheOneRead) {
  TempDir dir;
  dir.write("a.bin", "checked");
  dir.write("b.bin", "other");
  dir.write("c.bin", "third");
  ModelFolder folder(dir.path());
  // Both names pass the check while they still hold their first files; each is swapped afterwards,
  // so only read can notice.
  ASSERT_TRUE(folder.check("a.bin"));
  ASSERT_TRUE(folder.check("c.bin"));
  // Swapped for another file after the check: refused, not read.
  std::filesystem::rename(dir.path() / "b.bin", dir.path() / "a.bin");
  ImportResult<std::string> swapped = folder.read("a.bin");
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().message, "invalid glTF: the file changed after it was checked");
  // Swapped for a link to itself: the link is never followed.
  std::filesystem::rename(dir.path() / "c.bin", dir.path() / "d.bin");
  ASSERT_EQ(::symlink("d.bin", (dir.path() / "c.bin").c_str()), 0);
  // d.bin is the very file that was checked as c.bin, so comparing file identity through the link
  // would find no change. The error is the system's text for ELOOP, which shows that the link
  // itself was refused.
  ImportResult<std::string> linked = folder.read("c.bin");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "invalid glTF: Too many levels of symbolic links");

  // Opened once: later reads come from the same handle, whatever the name now holds.
  ModelFolder kept(dir.path());
  ASSERT_TRUE(kept.check("d.bin"));
  // The second argument caps the bytes returned: 2 gives "th". The later read without it returns
  // "third" from the start, not the remaining "ird", and works although the name has been removed.
  EXPECT_EQ(*kept.read("d.bin", 2), "th");
  std::filesystem::remove(dir.path() / "d.bin");
  EXPECT_EQ(*kept.read("d.bin"), "third");
}

TEST(ModelFolder, PercentDecoding) {
  EXPECT_EQ(percent_decode("my%20texture.png"), "my texture.png");
  EXPECT_EQ(percent_decode("100%.png"), "100%.png");
  // Hex digits count in either case, 0x4A being "J". The final "%2" lacks its second digit and
  // stays as it is.
  EXPECT_EQ(percent_decode("%4a%4A%2"), "JJ%2");
  EXPECT_EQ(percent_decode("a+b"), "a+b");
  // A decoded byte that is not valid UTF-8 turns into U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(percent_decode("%ff.png"), "\xef\xbf\xbd.png");
  EXPECT_TRUE(has_data_prefix("DaTa:x"));
  EXPECT_FALSE(has_data_prefix("data"));
}

TEST(ModelFile, ReadFaultsNameThePath) {
  TempDir dir;
  const auto missing = read_model_file(dir.path() / "gone.glb");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "cannot read " + (dir.path() / "gone.glb").string() + ": No such file or directory");
  EXPECT_EQ(missing.error().kind, ImportErrorKind::Read);
  // A folder exists but cannot be read as a file, so the system's own reason follows the path,
  // just as for a missing file.
  EXPECT_EQ(read_model_file(dir.path()).error().message, "cannot read " + dir.path().string() + ": Is a directory");
  EXPECT_EQ(*read_model_file(dir.write("m.gltf", "{}")), "{}");
  // One byte over the limit, refused before anything is read.
  const std::filesystem::path big = dir.write("big.glb", "");
  std::filesystem::resize_file(big, kMaxModelFileBytes + 1);
  ImportResult<std::string> over = read_model_file(big);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "model file is over 536870912 bytes");
}

}  // namespace
}  // namespace hv::asset
