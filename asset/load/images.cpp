/*
 * Brings the document's images in as RGBA8, in document order, so an image's index stays valid in
 * the result. `import_images` first looks at the start of each image for its size, then fetches
 * and decodes them all, then converts them. The size check is lenient: an image whose start or
 * size can't be found is passed over, and the second pass reports what is wrong with it. That pass
 * stops at the first error. Encoded bytes taken from a buffer stay views, so the loaded buffers
 * must live through the call.
 */
#include "asset/load/images.h"

#include <cstring>

#include "asset/load/base64.h"
#include "asset/load/big_endian.h"
#include "asset/load/buffers.h"

namespace hv::asset {

namespace {

// At most `max` bytes of the view, cut at the buffer's end: offset 100 and length 50 in a 120-byte
// buffer give 20 bytes. The offset must not be past the buffer's end, or the subtraction would
// wrap.
std::string_view view_bytes(const gltf::BufferView& view, std::string_view buffer, std::size_t max) {
  const std::size_t end = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::uint64_t{view.byte_offset} + view.byte_length, buffer.size()));
  return buffer.substr(view.byte_offset, std::min(end - view.byte_offset, max));
}

enum class Decoder : std::uint8_t { Png, Jpeg };

// The type must match exactly, with case; a parameter after it makes it unknown.
std::optional<Decoder> decoder_for_mime(std::string_view mime) {
  if (mime == "image/png") return Decoder::Png;
  if (mime == "image/jpeg") return Decoder::Jpeg;
  return std::nullopt;
}

// By the text after the last '.', with case: png, jpg, jpeg.
std::optional<Decoder> decoder_for_name(std::string_view uri) {
  // Without a dot the whole text is compared, so a file named just "png" counts as PNG.
  const std::size_t dot = uri.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? uri : uri.substr(dot + 1);
  if (ext == "png") return Decoder::Png;
  if (ext == "jpg" || ext == "jpeg") return Decoder::Jpeg;
  return std::nullopt;
}

// The first bytes of image `image` for the size check, or none (skipped).
std::optional<std::string> image_start(const gltf::Document& doc, const gltf::Image& image,
                                       const gltf::LoadedBuffers& buffers, ModelFolder& folder) {
  if (image.uri) {
    const std::string& uri = *image.uri;
    if (!has_data_prefix(uri)) {
      if (!folder.base_dir()) return std::nullopt;
      ImportResult<std::string> start = folder.read(uri, kImageHeaderBytes);
      if (!start) return std::nullopt;
      return std::move(*start);
    }
    const std::size_t marker = uri.find(";base64,");
    if (marker == std::string::npos) return std::nullopt;
    // The marker ";base64," is 8 characters long, so the data starts right after it. Only a prefix
    // is decoded, which keeps this pass cheap for large images.
    return gltf::decode_base64_prefix(std::string_view(uri).substr(marker + 8), kImageHeaderBytes);
  }
  if (!image.buffer_view) return std::nullopt;
  const gltf::BufferView& view = doc.buffer_views[*image.buffer_view];
  const std::string_view buffer = buffers.data[view.buffer];
  // Guards the subtraction in `view_bytes`. A view that starts inside the buffer but ends past it
  // is still looked at here; `image_bytes` refuses it later.
  if (view.byte_offset > buffer.size()) return std::nullopt;
  return std::string(view_bytes(view, buffer, kImageHeaderBytes));
}

// The bytes are owned here (a data: URI, a file) or a range of a loaded
// buffer. The view of owned bytes is made at each use, never kept: a short
// string holds its bytes inside itself, so a kept view would be left behind
// when the record moves.
struct Encoded {
  std::string owned;
  std::string_view borrowed;
  bool is_owned = false;
  Decoder decoder = Decoder::Png;

  std::string_view bytes() const { return is_owned ? std::string_view(owned) : borrowed; }
};

// The whole encoded image and the decoder to read it with; errors are the
// reader's words.
Result<Encoded> image_bytes(const gltf::Document& doc, std::size_t index, const gltf::Image& image,
                            const gltf::LoadedBuffers& buffers, ModelFolder& folder, gltf::MemoryBudget& budget,
                            std::optional<ImportError>& file_error) {
  constexpr const char* kUnsupported = "unsupported image encoding";
  Encoded out;
  if (image.uri) {
    const std::string& uri = *image.uri;
    if (!folder.base_dir()) return fail("external reference in slice only import");
    if (uri.starts_with("data:")) {
      const std::size_t marker = uri.find(";base64,");
      // Position 5 is just after "data:", so a marker further on means a type is written between
      // them. In "data:image/png;base64," the marker is at 14 and the type is the 9 characters
      // from 5. A type in the URI wins over the image's `mime_type`.
      const bool typed = marker != std::string::npos && marker > 5;
      Result<std::string> decoded = gltf::data_uri_bytes(uri);
      if (!decoded) return fail(decoded.error().message);
      std::optional<Decoder> decoder;
      if (typed) {
        decoder = decoder_for_mime(std::string_view(uri).substr(5, marker - 5));
      } else {
        decoder = image.mime_type ? decoder_for_mime(*image.mime_type) : decoder_for_name(uri);
      }
      if (!decoder) return fail(kUnsupported);
      out.owned = std::move(*decoded);
      out.decoder = *decoder;
    } else if (uri.find(':') != std::string::npos) {
      return fail("unsupported URI scheme");
    } else {
      ImportResult<std::string> read = folder.read(uri);
      if (!read) {
        // The returned message alone would lose the kind of error, so the full record goes out by
        // this side path and `import_images` returns it unchanged.
        file_error = read.error();
        return fail(read.error().message);
      }
      std::optional<Decoder> decoder = image.mime_type ? decoder_for_mime(*image.mime_type) : decoder_for_name(uri);
      if (!decoder) return fail(kUnsupported);
      out.owned = std::move(*read);
      out.decoder = *decoder;
    }
    // Only owned bytes are charged here; a range of a loaded buffer needs no new memory.
    if (!budget.take(out.owned.size())) return fail("over the memory budget");
    out.is_owned = true;
    return out;
  }
  const gltf::BufferView& view = doc.buffer_views[*image.buffer_view];
  const std::string_view buffer = buffers.data[view.buffer];
  // Added in 64 bits, as two 32-bit values could wrap and pass the test.
  if (std::uint64_t{view.byte_offset} + view.byte_length > buffer.size()) {
    return fail("image " + std::to_string(index) + ": buffer view " + std::to_string(*image.buffer_view) +
                " reaches past the end of buffer " + std::to_string(view.buffer));
  }
  // A buffer view has no file name to judge by, so `mime_type` is the only source for the decoder.
  std::optional<Decoder> decoder = image.mime_type ? decoder_for_mime(*image.mime_type) : std::nullopt;
  if (!decoder) return fail(kUnsupported);
  out.borrowed = buffer.substr(view.byte_offset, view.byte_length);
  out.decoder = *decoder;
  return out;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size_from_header(std::string_view b) {
  static constexpr unsigned char kPng[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) {
    // The signature takes 8 bytes, the first chunk's length and type 8 more; width and height
    // follow at 16 and 20, which makes 24.
    if (b.size() < 24) return std::nullopt;
    return std::pair{be32(b, 16), be32(b, 20)};
  }
  if (b.size() < 6 || std::uint8_t(b[0]) != 255 || std::uint8_t(b[1]) != 216) return std::nullopt;
  std::size_t p = 2;
  while (p + 4 <= b.size()) {
    // Bytes that start no marker are stepped over one at a time until the next 255.
    if (std::uint8_t(b[p]) != 255) {
      p += 1;
      continue;
    }
    const std::uint8_t m = std::uint8_t(b[p + 1]);
    // A marker may be preceded by extra 255 bytes; moving by one lets the last of them start it.
    if (m == 255) {
      p += 1;
    } else if (m == 0 || m == 1 || (m >= 208 && m <= 216)) {
      p += 2;
    } else if (m >= 192 && m <= 207 && m != 196 && m != 200 && m != 204) {
      if (p + 9 > b.size()) return std::nullopt;
      return std::pair{be16(b, p + 7), be16(b, p + 5)};
    } else {
      const std::uint32_t length = be16(b, p + 2);
      // The length counts its own two bytes but not the marker: from p = 2 a length of 16 leads to
      // 20. Every branch moves p forward, so the loop ends.
      p += length < 3 ? 4 : 2 + length;
    }
  }
  return std::nullopt;
}

ImportResult<std::vector<ImportedImage>> import_images(const gltf::Document& doc, const gltf::LoadedBuffers& buffers,
                                                       ModelFolder& folder, gltf::MemoryBudget& budget) {
  for (std::size_t i = 0; i < doc.images.size(); ++i) {
    const std::optional<std::string> start = image_start(doc, doc.images[i], buffers, folder);
    if (!start) continue;
    const auto size = image_size_from_header(*start);
    if (size && (size->first > kMaxImageSide || size->second > kMaxImageSide)) {
      return std::unexpected(ImportError::image_too_large(i, size->first, size->second));
    }
  }

  std::vector<DecodedImage> decoded;
  decoded.reserve(doc.images.size());
  for (std::size_t i = 0; i < doc.images.size(); ++i) {
    std::optional<ImportError> file_error;
    Result<Encoded> encoded = image_bytes(doc, i, doc.images[i], buffers, folder, budget, file_error);
    Result<DecodedImage> image =
        !encoded ? Result<DecodedImage>(std::unexpected(encoded.error()))
        : encoded->decoder == Decoder::Png ? decode_png(encoded->bytes(), budget)
                                           : decode_jpeg(encoded->bytes(), budget);
    // The order decides which error is told: the budget first, then a file error with its own
    // kind, and last the reader's or decoder's message as a Gltf error.
    if (budget.exceeded) return std::unexpected(gltf::over_budget());
    if (file_error) return std::unexpected(*file_error);
    if (!image) return std::unexpected(ImportError::gltf(image.error().message));
    decoded.push_back(std::move(*image));
  }

  std::vector<ImportedImage> out;
  out.reserve(decoded.size());
  // Each image is moved into the call, so its decoded bytes are freed before the next conversion,
  // unless they became the result.
  for (DecodedImage& image : decoded) out.push_back(convert_to_rgba8(std::move(image)));
  return out;
}

}  // namespace hv::asset
