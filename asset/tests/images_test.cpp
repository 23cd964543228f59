// Images: the size check before decoding, the choice of decoder, and the
// conversion to RGBA8.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "asset/load/images.h"
#include "asset/load/import_gltf.h"
#include "fixture.h"
#include "json/text/writer.h"

namespace hv::asset {
namespace {

using testing::GltfBuilder;
using testing::TempDir;
using testing::error_of;

// Builds small glTF documents around handmade PNG and JPEG bytes, then compares the import's error
// text or the decoded pixels with fixed values. The header tests call the size reader directly,
// while the others send such bytes through a data: URI, a buffer view or a file in a temporary
// folder. This helper works on a copy of `base`, so views added to a builder beforehand keep their
// bytes and indices.
std::string with_images(std::vector<json::Value> images, const GltfBuilder& base = GltfBuilder()) {
  GltfBuilder b = base;
  json::Value list = json::Value::array();
  for (json::Value& im : images) list.push_back(std::move(im));
  b.doc["images"] = list;
  return b.glb();
}

json::Value uri_image(const std::string& uri, const char* mime = nullptr) {
  json::Value im = json::Value::object();
  im["uri"] = uri;
  if (mime) im["mimeType"] = mime;
  return im;
}

std::string data_uri(const char* media, std::string_view bytes) {
  return std::string("data:") + media + ";base64," + testing::base64(bytes);
}

// JPEG markers: start of image, an application segment, then `rest`.
std::string jpeg_start(std::string_view rest) {
  // The length 20 is passed because the bytes contain zeros, where a plain C string would end. The
  // segment's own length, 0x0010, counts its two length bytes and the 14 after them, so skipping
  // by length lands exactly on `rest`.
  return std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) + std::string(rest);
}

// Writes nine bytes of a frame header: marker, length 17, precision 8, then height before width,
// each high byte first. The component entries that the length also covers are left out, so a size
// can be read but nothing decoded.
std::string sof(unsigned char marker, std::uint16_t height, std::uint16_t width) {
  std::string s = "\xff";
  s += static_cast<char>(marker);
  s += std::string("\x00\x11\x08", 3);
  s += static_cast<char>(height >> 8);
  s += static_cast<char>(height & 0xff);
  s += static_cast<char>(width >> 8);
  s += static_cast<char>(width & 0xff);
  return s;
}

TEST(ImageHeader, SizesFromPngAndJpegStarts) {
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(image_size_from_header(testing::png_header_only(8193, 16)), (Size{{8193, 16}}));
  // Signature (8), chunk length (4), chunk type (4), width (4) and height (4) make 24 bytes. With
  // 23 the height lacks its last byte, and no size may be reported from a partial field.
  EXPECT_EQ(image_size_from_header(testing::png_header_only(1, 1).substr(0, 23)), Size{});
  // Progressive frames count; Huffman tables (196) are skipped by length.
  const std::string dht = std::string("\xff\xc4\x00\x05\x01\x02\x03", 7);
  // The frame stores height 300 first but the result is width first, so a swapped pair would show
  // here.
  EXPECT_EQ(image_size_from_header(jpeg_start(dht + sof(194, 300, 200))), (Size{{200, 300}}));
  // Two fill bytes come before the restart marker 0xffd0, which has no length field. Reading a
  // length after it would swallow the start of the frame header.
  EXPECT_EQ(image_size_from_header(jpeg_start(std::string("\xff\xff\xff\xd0", 4) + sof(192, 7, 9))), (Size{{9, 7}}));
  // Eight of the nine bytes: the low byte of the width is missing.
  EXPECT_EQ(image_size_from_header(jpeg_start(sof(192, 7, 9).substr(0, 8))), Size{});
  EXPECT_EQ(image_size_from_header("GIF89a........"), Size{});
}

TEST(ImageSizeCheck, HugeImagesAreRefusedBeforeDecoding) {
  // Only a header: decoding would fail, so the size error shows it never ran.
  const std::string huge = testing::png_header_only(8193, 16, "garbage");
  EXPECT_EQ(error_of(import_gltf(with_images({uri_image(data_uri("image/png", huge))}), std::nullopt)),
            "image 0 is 8193x16; the limit is 8192 on each side");
  // The check covers every image before any is decoded.
  const std::string broken = "\x89PNG broken";
  // Image 0 has no readable size, which the check passes over without an error. The message about
  // image 1 therefore proves that the check looked at the whole list first.
  EXPECT_EQ(error_of(import_gltf(with_images({uri_image(data_uri("image/png", broken)),
                                              uri_image(data_uri("image/png", testing::png_header_only(16, 9000)))}),
                                 std::nullopt)),
            "image 1 is 16x9000; the limit is 8192 on each side");
  // 8192 on a side passes the check and reaches the decoder.
  const std::string edge = testing::png_header_only(8192, 8192, "garbage");
  // The limit is inclusive, so 8192 must not give the message that 8193 gave. Just the prefix and
  // the absence of "limit" are pinned, not the rest of the text.
  const std::string message =
      error_of(import_gltf(with_images({uri_image(data_uri("image/png", edge))}), std::nullopt));
  EXPECT_TRUE(message.starts_with("invalid glTF: ")) << message;
  EXPECT_EQ(message.find("limit"), std::string::npos) << message;

  // Line breaks in a data: URI do not hide the size.
  std::string wrapped = testing::base64(huge);
  // Eight base64 characters hold six bytes, so a reader that stopped at the line break would still
  // be inside the PNG signature and find no size.
  wrapped.insert(8, "\r\n");
  EXPECT_EQ(error_of(import_gltf(with_images({uri_image("data:image/png;base64," + wrapped)}), std::nullopt)),
            "image 0 is 8193x16; the limit is 8192 on each side");
  // Also in a buffer view and in a file.
  GltfBuilder b;
  json::Value in_view = json::Value::object();
  // The view is added to `b` before `b` is handed to with_images, which copies the buffer along
  // with the document.
  in_view["bufferView"] = b.view(testing::png_header_only(9000, 1));
  in_view["mimeType"] = "image/png";
  EXPECT_EQ(error_of(import_gltf(with_images({in_view}, b), std::nullopt)),
            "image 0 is 9000x1; the limit is 8192 on each side");
  TempDir dir;
  dir.write("big.png", testing::png_header_only(1, 10000));
  GltfBuilder f;
  f.doc["images"] = json::Value::array({uri_image("big.png")});
  EXPECT_EQ(error_of(import_gltf(f.json_text(), dir.path())), "image 0 is 1x10000; the limit is 8192 on each side");
}

TEST(ImageSizeCheck, AFrameBeyondTheFirstBytesIsNotSeen) {
  // An application segment chain longer than the bytes the check reads.
  std::string filler;
  while (filler.size() < kImageHeaderBytes) filler += "\xff\xe1\xff\xff" + std::string(0xfffd, 'x');
  const std::string jpeg = jpeg_start(filler + sof(192, 9000, 9000));
  EXPECT_EQ(image_size_from_header(jpeg.substr(0, kImageHeaderBytes)), std::nullopt);
  EXPECT_EQ(image_size_from_header(jpeg), (std::optional<std::pair<std::uint32_t, std::uint32_t>>{{9000, 9000}}));
  // So the import goes on to the decoder, which has its own words.
  const std::string message =
      error_of(import_gltf(with_images({uri_image(data_uri("image/jpeg", jpeg))}), std::nullopt));
  EXPECT_TRUE(message.starts_with("invalid glTF: ")) << message;
  EXPECT_EQ(message.find("the limit is"), std::string::npos) << message;
}

TEST(ImageDecoding, TheDecoderIsChosenByMediaTypeOrName) {
  const std::string png = testing::png_rgba(2, 1, {255, 0, 0, 255, 0, 255, 0, 128});
  const std::string jpeg = testing::jpeg_rgb(8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 200));
  TempDir dir;
  dir.write("texture.png", png);
  // Both spellings hold the same bytes, so a different result below comes from the name alone. On
  // a file system that ignores case the second write changes nothing.
  dir.write("texture.PNG", png);
  dir.write("photo.jpeg", jpeg);
  dir.write("photo.jpg", jpeg);
  dir.write("noext", png);
  // The rows fix an order of precedence. A `mimeType` beats the file extension, and extensions are
  // matched by exact case. A media type inside a data: URI beats `mimeType`, which counts there
  // when the URI names none.
  const std::pair<json::Value, const char*> cases[] = {
      {uri_image("texture.png"), "imported"},
      {uri_image("texture.PNG"), "invalid glTF: unsupported image encoding"},
      {uri_image("texture.PNG", "image/png"), "imported"},
      {uri_image("photo.jpeg"), "imported"},
      {uri_image("photo.jpg"), "imported"},
      {uri_image("noext"), "invalid glTF: unsupported image encoding"},
      {uri_image("texture.png", "image/gif"), "invalid glTF: unsupported image encoding"},
      {uri_image(data_uri("image/png", png)), "imported"},
      {uri_image(data_uri("image/gif", png), "image/png"), "invalid glTF: unsupported image encoding"},
      {uri_image("data:" + testing::base64(png), "image/png"), "imported"},
      {uri_image("DATA:image/png;base64," + testing::base64(png)), "invalid glTF: unsupported URI scheme"},
      // Never sniffed: a PNG named as a JPEG goes to the JPEG decoder.
      {uri_image("texture.png", "image/jpeg"), "invalid glTF: not a JPEG"},
  };
  for (const auto& [image, want] : cases) {
    // A fresh builder for each row keeps one row's image from affecting the next, and the printed
    // JSON tells which row failed.
    GltfBuilder b;
    b.doc["images"] = json::Value::array({image});
    EXPECT_EQ(error_of(import_gltf(b.json_text(), dir.path())), want) << json::to_text(image);
  }
  // Without a folder even a data: image cannot be loaded.
  EXPECT_EQ(error_of(import_gltf(with_images({uri_image(data_uri("image/png", png))}), std::nullopt)),
            "invalid glTF: external reference in slice only import");
}

TEST(ImageDecoding, BufferViewImagesNeedTheirMediaType) {
  const std::string png = testing::png_rgba(1, 1, {1, 2, 3, 4});
  // Returns the builder rather than finished bytes, so a caller can still alter the document
  // before it is serialised.
  auto in_view = [&](const char* mime) {
    GltfBuilder b;
    json::Value im = json::Value::object();
    im["bufferView"] = b.view(png);
    if (mime) im["mimeType"] = mime;
    b.doc["images"] = json::Value::array({im});
    return b;
  };
  TempDir dir;
  auto r = import_gltf(in_view("image/png").glb(), dir.path());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->images[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(error_of(import_gltf(in_view("image/gif").glb(), dir.path())), "invalid glTF: unsupported image encoding");
  EXPECT_EQ(error_of(import_gltf(in_view(nullptr).glb(), dir.path())), "invalid glTF: unsupported image encoding");
  // A view reaching past its buffer is refused, never read.
  GltfBuilder past = in_view("image/png");
  // The extra 64 bytes exceed the few padding bytes that a GLB chunk may add, so the view surely
  // ends outside the buffer.
  past.doc["bufferViews"][0]["byteLength"] = png.size() + 64;
  EXPECT_EQ(error_of(import_gltf(past.glb(), dir.path())),
            "invalid glTF: image 0: buffer view 0 reaches past the end of buffer 0");
}

TEST(ImageDecoding, DecodedPixelsBecomeRgba8) {
  TempDir dir;
  GltfBuilder b;
  b.doc["images"] = json::Value::array(
      {uri_image(data_uri("image/png", testing::png_grey16(2, 1, {0x1234, 0xffff}))),
       uri_image(data_uri("image/png", testing::png_grey_alpha(1, 1, {200, 10}))),
       uri_image(data_uri("image/png", testing::png_rgba(1, 2, {1, 2, 3, 4, 5, 6, 7, 8}))),
       uri_image(data_uri("image/jpeg", testing::jpeg_rgb(16, 16, std::vector<std::uint8_t>(16 * 16 * 3, 90))))});
  auto r = import_gltf(b.glb(), dir.path());
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->images.size(), 4u);
  EXPECT_EQ(r->images[0].pixels, (std::vector<std::uint8_t>{0x12, 0x12, 0x12, 255, 0xff, 0xff, 0xff, 255}));
  EXPECT_EQ(r->images[1].pixels, (std::vector<std::uint8_t>{200, 200, 200, 10}));
  // Width 1 and height 2 differ on purpose: a swap of the two would leave the pixel bytes
  // unchanged.
  EXPECT_EQ(r->images[2].width, 1u);
  EXPECT_EQ(r->images[2].height, 2u);
  EXPECT_EQ(r->images[2].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(r->images[3].pixels.size(), 16u * 16 * 4);
  // JPEG is lossy, so the grey may be off by 2, while the alpha added in conversion must be exact.
  EXPECT_NEAR(r->images[3].pixels[0], 90, 2);
  EXPECT_EQ(r->images[3].pixels[3], 255);
}

TEST(ImageDecoding, BrokenImagesFailWithTheDecodersWords) {
  std::string png = testing::png_rgba(4, 4, std::vector<std::uint8_t>(64, 7));
  // The end chunk takes 12 bytes and the checksum before it 4, so 4 bytes of data go too. The
  // image header stays whole and the size check passes.
  png.resize(png.size() - 20);  // into the image data
  // A folder is given because without one a data: image is refused before its content matters.
  const std::string truncated = error_of(import_gltf(with_images({uri_image(data_uri("image/png", png))}), "."));
  EXPECT_TRUE(truncated.starts_with("invalid glTF: ")) << truncated;
  EXPECT_EQ(error_of(import_gltf(with_images({uri_image(data_uri("image/jpeg", "\xff\xd8 not really"))}), ".")).substr(0, 14),
            "invalid glTF: ");
}

TEST(ImageConversion, LayoutsAsTabled) {
  auto convert = [](PixelLayout layout, std::vector<std::uint8_t> bytes, std::uint32_t width = 1) {
    return convert_to_rgba8(DecodedImage{std::move(bytes), width, 1, layout}).pixels;
  };
  using P = std::vector<std::uint8_t>;
  EXPECT_EQ(convert(PixelLayout::Grey8, {9}), (P{9, 9, 9, 255}));
  EXPECT_EQ(convert(PixelLayout::GreyAlpha8, {200, 10}), (P{200, 200, 200, 10}));
  EXPECT_EQ(convert(PixelLayout::Rgb8, {1, 2, 3}), (P{1, 2, 3, 255}));
  EXPECT_EQ(convert(PixelLayout::Rgba8, {1, 2, 3, 4}), (P{1, 2, 3, 4}));
  EXPECT_EQ(convert(PixelLayout::Grey16, {0x34, 0x12}), (P{0x12, 0x12, 0x12, 255}));
  EXPECT_EQ(convert(PixelLayout::GreyAlpha16, {0x34, 0x12, 0xff, 0x80}), (P{0x12, 0x12, 0x12, 0x80}));
  // 16-bit samples are stored low byte first and keep just the high byte: 0x00ff becomes 0, where
  // rounding to the nearest would give 1, and 0x0201 becomes 2.
  EXPECT_EQ(convert(PixelLayout::Rgb16, {0xff, 0x00, 0x00, 0xff, 0x01, 0x02}), (P{0, 0xff, 0x02, 255}));
  EXPECT_EQ(convert(PixelLayout::Rgba16, {0, 1, 0, 2, 0, 3, 0, 4}), (P{1, 2, 3, 4}));
  auto floats = [](std::vector<float> f) {
    std::vector<std::uint8_t> b(f.size() * 4);
    std::memcpy(b.data(), f.data(), b.size());
    return b;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Floats are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 1.5 is held
  // at 255, and -1 at 0.
  EXPECT_EQ(convert(PixelLayout::RgbF32, floats({0.5f, 1.5f, -1})), (P{128, 255, 0, 255}));
  // NaN must map to 0, as converting it to an integer is undefined. Alpha is scaled like a colour:
  // 0.999 gives 254.7, which rounds to 255.
  EXPECT_EQ(convert(PixelLayout::RgbaF32, floats({nan, 0.2f, 1, 0.999f})), (P{0, 51, 255, 255}));
}

}  // namespace
}  // namespace hv::asset
