#pragma once
// What every libpng reader here shares: bytes read from memory, and errors
// that land as text in the caller's state before libpng's longjmp. Only for
// files that already include <png.h>.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace hv::asset::png_io {

// Set as both the error and the io pointer of a read struct.
struct Source {
  std::string_view bytes;
  std::size_t pos = 0;
  char message[256] = {};
};

[[noreturn]] inline void on_error(png_structp png, png_const_charp text) {
  auto* source = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", text ? text : "PNG error");
  png_longjmp(png, 1);
}

inline void on_warning(png_structp, png_const_charp) {}

inline void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (source->bytes.size() - source->pos < n) png_error(png, "the PNG data ends too early");
  std::memcpy(out, source->bytes.data() + source->pos, n);
  source->pos += n;
}

// A read struct reporting into `source`, reading from its bytes; null when
// out of memory.
inline png_structp open_reader(Source& source) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (png) png_set_read_fn(png, &source, read_bytes);
  return png;
}

}  // namespace hv::asset::png_io
