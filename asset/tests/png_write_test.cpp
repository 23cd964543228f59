// The one PNG writer: what it writes reads back, folders are made on the
// way, and its failures say where.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "asset/load/png_rgba.h"
#include "asset/load/png_write.h"
#include "platform/fs/files.h"

namespace hv::asset {
namespace {

namespace fs = std::filesystem;

TEST(PngWrite, SavesRgbaThatReadsBackAndSaysWhereItFailed) {
  const fs::path dir = fs::temp_directory_path() / ("hv-png-write-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // One RGBA pixel. None of its bytes is zero, so building the string from a literal keeps all
  // four.
  const std::string pixels = "\x10\x20\x30\x40";
  const fs::path path = dir / "a" / "b" / "one.png";
  ASSERT_TRUE(save_png(path, pixels, 1, 1));
  Result<std::string> bytes = read_file(path);
  ASSERT_TRUE(bytes);
  // Counted from the start of a PNG: 8 signature bytes, 4 of chunk length, 4 of chunk type, 4 of
  // width, 4 of height and 1 of bit depth, so the colour type sits at offset 25.
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[25]), 6u) << "colour type 6, RGBA";
  auto back = decode_png_rgba8(*bytes, 1 << 20);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->pixels.begin(), back->pixels.end()), pixels);

  // A plain file stands where a folder is needed, so the error must begin with that file's path,
  // not the image's.
  std::ofstream(dir / "file") << "x";
  Status under_file = save_png(dir / "file" / "x.png", pixels, 1, 1);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().message.rfind((dir / "file").string() + ": ", 0), 0u) << under_file.error().message;
  EXPECT_EQ(encode_png("abc", 1, 1).error().message, "1x1 image with 3 bytes of pixels");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hv::asset
