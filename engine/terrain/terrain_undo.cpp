/*
 * Stores terrain edits as strokes of copied blocks and exchanges them with the live grid. A dab
 * goes through record, then save_blocks before the grid is changed, then commit or discard_new
 * depending on whether it changed anything. Until then the redo list waits in set_aside, so a dab
 * without effect can bring it back.
 */
#include "engine/terrain/terrain_undo.h"

#include <algorithm>

namespace hv::engine {
namespace {

uint64_t stroke_bytes(const std::vector<UndoStroke>& strokes) {
  uint64_t total = 0;
  for (const UndoStroke& s : strokes) total += s.bytes;
  return total;
}

// The samples of block (bx, bz), cut at the grid's edge: first column and
// row, width and height.
struct BlockArea {
  uint32_t x = 0, z = 0, w = 0, h = 0;
};

BlockArea block_area(const GridFloats& g, uint64_t bx, uint64_t bz) {
  BlockArea a;
  a.x = static_cast<uint32_t>(bx * kUndoBlock);
  a.z = static_cast<uint32_t>(bz * kUndoBlock);
  // With a width of 100, block 3 starts at column 96 and is 4 wide; block 4 starts past the edge
  // and gets width 0.
  a.w = a.x < g.width ? std::min(g.width - a.x, kUndoBlock) : 0;
  a.h = a.z < g.height ? std::min(g.height - a.z, kUndoBlock) : 0;
  return a;
}

}  // namespace

void UndoStroke::save_blocks(const GridFloats& g, const CellRect& rect) {
  if (rect.x0 > rect.x1 || rect.z0 > rect.z1) return;
  const size_t c = g.channels;
  for (uint64_t bz = rect.z0 / kUndoBlock; bz <= rect.z1 / kUndoBlock; ++bz) {
    for (uint64_t bx = rect.x0 / kUndoBlock; bx <= rect.x1 / kUndoBlock; ++bx) {
      const BlockArea a = block_area(g, bx, bz);
      // The insert comes last so that empty blocks are not marked as saved. A block already held
      // is skipped, which keeps the values from before the stroke's first dab there.
      if (a.w == 0 || a.h == 0 || !saved.insert({bx, bz}).second) continue;
      UndoBlock block{bx, bz, {}};
      block.data.reserve(size_t{a.w} * a.h * c);
      for (uint32_t z = a.z; z < a.z + a.h; ++z) {
        const float* row = g.data + (size_t{z} * g.width + a.x) * c;
        block.data.insert(block.data.end(), row, row + size_t{a.w} * c);
      }
      bytes += block.data.size() * sizeof(float);
      blocks.push_back(std::move(block));
    }
  }
}

// Swapping is its own inverse, so the same stroke serves undo and redo, and its byte count stays
// as it was.
std::optional<CellRect> UndoStroke::swap_blocks(const GridFloats& g) {
  std::optional<CellRect> area;
  const size_t c = g.channels;
  for (UndoBlock& block : blocks) {
    const BlockArea a = block_area(g, block.bx, block.bz);
    // A block saved from a grid of another size is not this grid's.
    if (block.data.size() != size_t{a.w} * a.h * c || a.w == 0 || a.h == 0) continue;
    float* saved_row = block.data.data();
    for (uint32_t z = a.z; z < a.z + a.h; ++z, saved_row += size_t{a.w} * c) {
      float* live = g.data + (size_t{z} * g.width + a.x) * c;
      std::swap_ranges(saved_row, saved_row + size_t{a.w} * c, live);
    }
    merge_rect(area, CellRect{a.x, a.z, a.x + a.w - 1, a.z + a.h - 1});
  }
  return area;
}

UndoStroke& TerrainUndo::record(std::optional<uint64_t> key, BrushKind kind) {
  if (key && joinable && !undo.empty() && undo.back().key == key) {
    // With no list set aside, discard_new leaves the joined stroke and its earlier dabs alone.
    set_aside.reset();
    if (undo.back().kind == kind) {
      joinable = true;
      return undo.back();
    }
  }
  // Engaged even when redo is empty: this is how discard_new knows that a stroke was started.
  set_aside = std::move(redo);
  redo.clear();
  if (undo.size() >= kUndoStrokeLimit) undo.erase(undo.begin());
  UndoStroke& stroke = undo.emplace_back();
  stroke.key = key;
  stroke.kind = kind;
  joinable = key.has_value();
  return stroke;
}

uint64_t TerrainUndo::bytes() const {
  return stroke_bytes(undo) + stroke_bytes(redo) + (set_aside ? stroke_bytes(*set_aside) : 0);
}

uint64_t TerrainUndo::trim_to_budget() {
  // Emptied, not reset, so discard_new can still remove the new stroke.
  if (set_aside && bytes() > budget) set_aside->clear();
  for (;;) {
    const uint64_t total = bytes();
    if (total <= budget || undo.size() + redo.size() < 2) return total;
    // Undo shrinks to one stroke before redo loses any. With 3 undo and 2 redo strokes far over
    // budget, two undo strokes go, then both redo strokes.
    if (undo.size() >= 2 || redo.empty()) {
      undo.erase(undo.begin());
    } else {
      redo.erase(redo.begin());
    }
  }
}

void TerrainUndo::commit() { set_aside.reset(); }

void TerrainUndo::discard_new() {
  if (!set_aside) return;
  if (!undo.empty()) undo.pop_back();
  redo = std::move(*set_aside);
  set_aside.reset();
  // The keyed stroke is gone, so the next dab must start a new one.
  joinable = false;
}

void TerrainUndo::clear() {
  undo.clear();
  redo.clear();
  set_aside.reset();
  joinable = false;
}

uint64_t terrain_undo_budget(std::optional<SystemMemory> memory) {
  constexpr uint64_t kMiB = 1024 * 1024;
  if (!memory || memory->total == 0) return 256 * kMiB;
  // 16 GiB gives 256 MiB, 2 GiB is raised from 32 to 64 MiB, and 128 GiB is cut from 2 GiB to 1
  // GiB.
  return std::clamp(memory->total / 64, 64 * kMiB, 1024 * kMiB);
}

}  // namespace hv::engine
