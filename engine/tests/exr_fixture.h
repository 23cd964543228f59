#pragma once
// OpenEXR images for the terrain's tests, written by OpenEXR's full
// library, which the reader under test does not use: named channels of one
// type from planes of floats, as scan lines or tiles, in one part or more.

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <ImfTileDescription.h>
#include <ImfTiledOutputFile.h>
#include <ImfTiledOutputPart.h>

#include <half.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/terrain/exr_memory_out.h"

namespace hv::engine::exr_fixture {

struct ExrPart {
  int width = 2, height = 2;
  int origin = 0;  // the data window's first column and row
  std::vector<std::string> names;
  std::vector<std::vector<float>> planes;  // one per name, row by row, turned into `type`
  Imf::PixelType type = Imf::FLOAT;
  Imf::Compression compression = Imf::ZIPS_COMPRESSION;
  int tile_w = 0, tile_h = 0;  // tiles of one level when set
  int x_sampling = 1;          // of every channel; a plane then holds width / x_sampling columns
};

inline Imf::Header exr_header(const ExrPart& p) {
  const Imath::Box2i window({p.origin, p.origin}, {p.origin + p.width - 1, p.origin + p.height - 1});
  // The parts of one file share their display window.
  const Imath::Box2i display({0, 0}, {7, 7});
  Imf::Header header(display, window, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, p.compression);
  for (const std::string& name : p.names) header.channels().insert(name, Imf::Channel(p.type, p.x_sampling, 1));
  if (p.tile_w > 0) header.setTileDescription(Imf::TileDescription(p.tile_w, p.tile_h, Imf::ONE_LEVEL));
  return header;
}

// The planes in the channels' type, which the writer takes as it is.
inline std::vector<std::vector<char>> exr_samples(const ExrPart& p) {
  std::vector<std::vector<char>> out;
  for (const std::vector<float>& plane : p.planes) {
    std::vector<char>& bytes = out.emplace_back();
    for (float v : plane) {
      char sample[4];
      if (p.type == Imf::HALF) {
        const half h(v);
        std::memcpy(sample, &h, 2);
        bytes.insert(bytes.end(), sample, sample + 2);
      } else {
        const uint32_t u = static_cast<uint32_t>(v);
        std::memcpy(sample, p.type == Imf::UINT ? static_cast<const void*>(&u) : static_cast<const void*>(&v), 4);
        bytes.insert(bytes.end(), sample, sample + 4);
      }
    }
  }
  return out;
}

inline Imf::FrameBuffer exr_frame(const ExrPart& p, std::vector<std::vector<char>>& samples) {
  Imf::FrameBuffer frame;
  const int columns = p.width / p.x_sampling;
  const long size = p.type == Imf::HALF ? 2 : 4;
  for (size_t c = 0; c < p.names.size(); ++c) {
    // The library finds sample (x, y) at base + x / xs * xStride + y * yStride.
    char* base = samples[c].data() - (p.origin / p.x_sampling + static_cast<long>(p.origin) * columns) * size;
    frame.insert(p.names[c], Imf::Slice(p.type, base, static_cast<size_t>(size), static_cast<size_t>(size * columns),
                                        p.x_sampling, 1));
  }
  return frame;
}

// The file's bytes: a plain file for one part, a multi-part one (parts
// named "part0", "part1" ...) for more.
inline std::string exr_file(const std::vector<ExrPart>& parts) {
  ExrMemoryOut out;
  if (parts.size() == 1) {
    const ExrPart& p = parts[0];
    std::vector<std::vector<char>> samples = exr_samples(p);
    if (p.tile_w > 0) {
      Imf::TiledOutputFile file(out, exr_header(p));
      file.setFrameBuffer(exr_frame(p, samples));
      file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
      Imf::OutputFile file(out, exr_header(p));
      file.setFrameBuffer(exr_frame(p, samples));
      file.writePixels(p.height);
    }
    return out.take();
  }
  std::vector<Imf::Header> headers;
  for (size_t i = 0; i < parts.size(); ++i) {
    headers.push_back(exr_header(parts[i]));
    headers.back().setName("part" + std::to_string(i));
    headers.back().setType(parts[i].tile_w > 0 ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE);
  }
  {
    // The block offsets go in when the file is closed.
    Imf::MultiPartOutputFile file(out, headers.data(), static_cast<int>(headers.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
      std::vector<std::vector<char>> samples = exr_samples(parts[i]);
      if (parts[i].tile_w > 0) {
        Imf::TiledOutputPart part(file, static_cast<int>(i));
        part.setFrameBuffer(exr_frame(parts[i], samples));
        part.writeTiles(0, part.numXTiles() - 1, 0, part.numYTiles() - 1);
      } else {
        Imf::OutputPart part(file, static_cast<int>(i));
        part.setFrameBuffer(exr_frame(parts[i], samples));
        part.writePixels(parts[i].height);
      }
    }
  }
  return out.take();
}

}  // namespace hv::engine::exr_fixture
