// JPEG decoding by libjpeg-turbo, straight into 8-bit RGBA rows. libjpeg
// reports errors by longjmp, so the function that calls setjmp owns no
// object with a destructor: everything it fills is owned by its caller.
// Nothing is ever printed; warnings about damaged data are let pass, as
// image viewers do, and what is missing is filled in.

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <new>

// After <cstdio>: it needs FILE and size_t.
#include <jpeglib.h>

#include "asset/load/images.h"
#include "platform/os/memory_hint.h"

namespace hv::asset {

namespace {

// A progressive JPEG of many tiny scans runs over the whole image once per
// scan; encoders write about ten.
constexpr int kMaxJpegScans = 500;

struct JpegSource {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

JpegSource& jpeg_source_of(j_common_ptr cinfo) {
  return *static_cast<JpegSource*>(cinfo->client_data);
}

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  JpegSource& source = jpeg_source_of(cinfo);
  (*cinfo->err->format_message)(cinfo, source.message);
  std::longjmp(source.jump, 1);
}

[[noreturn]] void jpeg_refuse(JpegSource& source, const char* text) {
  std::snprintf(source.message, sizeof source.message, "%s", text);
  std::longjmp(source.jump, 1);
}

void jpeg_ignore_message(j_common_ptr, int) {}
void jpeg_ignore_output(j_common_ptr) {}

void jpeg_count_scans(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxJpegScans) return;
  char text[JMSG_LENGTH_MAX];
  std::snprintf(text, sizeof text, "the JPEG has more than %d scans", kMaxJpegScans);
  jpeg_refuse(jpeg_source_of(cinfo), text);
}

// Adobe's inverted CMYK: each colour is scaled by the black channel.
std::uint8_t times_black(std::uint8_t c, std::uint8_t k) {
  const unsigned t = unsigned{c} * k + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// Fills `out` with RGBA8 rows; false with source.message on any fault.
bool jpeg_decode_into(JpegSource& source, std::string_view bytes, gltf::MemoryBudget& budget, DecodedImage& out) {
  j_decompress_ptr cinfo = &source.cinfo;
  cinfo->err = jpeg_std_error(&source.errors);
  source.errors.error_exit = jpeg_fail;
  source.errors.emit_message = jpeg_ignore_message;
  source.errors.output_message = jpeg_ignore_output;
  // Set before creating: creating keeps it, and may already fail.
  cinfo->client_data = &source;
  if (setjmp(source.jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  source.progress.progress_monitor = jpeg_count_scans;
  cinfo->progress = &source.progress;
  // Whole-image buffers of multi-scan files stay within what the import may use.
  cinfo->mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(budget.left, LONG_MAX));
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(cinfo, TRUE);

  const std::uint32_t width = cinfo->image_width;
  const std::uint32_t height = cinfo->image_height;
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > kMaxDecodedPixels) {
    char text[JMSG_LENGTH_MAX];
    std::snprintf(text, sizeof text, "image is %ux%u; the decoder takes at most %llu pixels",
                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                  static_cast<unsigned long long>(kMaxDecodedPixels));
    jpeg_refuse(source, text);
  }
  // libjpeg gives CMYK only as CMYK; that becomes RGBA in place below.
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // A progressive file keeps every coefficient (two bytes each) until its last scan.
  const std::uint64_t coefficients = cinfo->progressive_mode ? pixels * std::uint64_t(cinfo->num_components) * 2 : 0;
  if (!budget.take(pixels * 4 + coefficients)) jpeg_refuse(source, "over the memory budget");
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4) jpeg_refuse(source, "unsupported JPEG colour layout");

  const std::size_t row_bytes = std::size_t{width} * 4;
  bool allocated = false;
  try {
    out.bytes.reserve(row_bytes * height);
    prefer_large_pages(out.bytes.data(), row_bytes * height);
    out.bytes.resize(row_bytes * height);
    allocated = true;
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) jpeg_refuse(source, "out of memory");
  out.width = width;
  out.height = height;
  out.layout = PixelLayout::Rgba8;
  // A few rows at a time, so the upsampler writes into the image itself.
  constexpr JDIMENSION kRows = 4;
  JSAMPROW rows[kRows];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(kRows, cinfo->output_height - first);
    for (JDIMENSION r = 0; r < n; ++r) rows[r] = out.bytes.data() + std::size_t{first + r} * row_bytes;
    jpeg_read_scanlines(cinfo, rows, n);
  }
  // Whatever follows the last row (further markers, damaged trailing bytes)
  // is not read: every pixel is there.
  jpeg_destroy_decompress(cinfo);

  if (cmyk) {
    for (std::size_t i = 0; i < out.bytes.size(); i += 4) {
      std::uint8_t* px = out.bytes.data() + i;
      const std::uint8_t k = px[3];
      px[0] = times_black(px[0], k);
      px[1] = times_black(px[1], k);
      px[2] = times_black(px[2], k);
      px[3] = 255;
    }
  }
  return true;
}

}  // namespace

Result<DecodedImage> decode_jpeg(std::string_view bytes, gltf::MemoryBudget& budget) {
  // Only a JPEG goes on: the bytes are never sniffed for another format.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
    return fail("not a JPEG");
  }
  DecodedImage out;
  JpegSource source{};
  if (!jpeg_decode_into(source, bytes, budget, out)) return fail(source.message);
  return out;
}

}  // namespace hv::asset
