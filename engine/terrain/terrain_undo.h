#pragma once
// The store behind terrain undo: strokes of sculpt and paint dabs, each
// holding the 32 x 32 blocks of heights or paint weights that its dabs
// could reach, copied before the first dab that reached them. At most 200
// strokes and a byte budget; the oldest go first.

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/terrain/terrain_rect.h"
#include "platform/os/system_info.h"

namespace hv::engine {

inline constexpr uint32_t kUndoBlock = 32;       // samples or texels a side
inline constexpr size_t kUndoStrokeLimit = 200;  // strokes kept

enum class BrushKind : uint8_t { Sculpt = 0, Paint = 1 };

// A grid of floats seen as the undo store copies it: `channels` floats per
// sample, rows of `width` samples.
struct GridFloats {
  float* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 1;
};

struct UndoBlock {
  uint64_t bx = 0, bz = 0;   // covers columns 32 bx .. 32 bx + 31, rows likewise, cut at the edge
  std::vector<float> data;  // row by row
};

struct UndoStroke {
  std::optional<uint64_t> key;
  std::vector<UndoBlock> blocks;
  std::set<std::pair<uint64_t, uint64_t>> saved;  // (bx, bz) already copied
  uint64_t bytes = 0;
  BrushKind kind = BrushKind::Sculpt;

  // Copies each block that `rect` touches and this stroke does not hold yet.
  void save_blocks(const GridFloats& grid, const CellRect& rect);
  // Exchanges every saved block with the live values of its place, so the
  // stroke then holds what it replaced. The rectangle holding all blocks,
  // none without blocks.
  std::optional<CellRect> swap_blocks(const GridFloats& grid);
};

struct TerrainUndo {
  std::vector<UndoStroke> undo;  // oldest first; the last is undone next
  std::vector<UndoStroke> redo;  // the last is redone next
  // The redo list while a new stroke's first dab is open.
  std::optional<std::vector<UndoStroke>> set_aside;
  uint64_t budget = 0;    // bytes
  bool joinable = false;  // the last stroke had a key and may go on

  // Before each dab: the stroke it belongs to, to which the caller saves
  // the blocks the dab can reach.
  UndoStroke& record(std::optional<uint64_t> key, BrushKind kind);
  // Drops strokes until the held bytes fit the budget, keeping at least one;
  // the bytes kept.
  uint64_t trim_to_budget();
  // After a dab that changed the ground: a new edit ends redo.
  void commit();
  // After a dab that changed nothing: a stroke it started goes, and the
  // redo list comes back.
  void discard_new();
  void clear();
  // Bytes of the undo, redo and set-aside strokes.
  uint64_t bytes() const;
};

// A sixty-fourth of the machine's total memory, 64 MiB to 1 GiB; 256 MiB
// when the memory is not known (nothing, or a total of 0).
uint64_t terrain_undo_budget(std::optional<SystemMemory> memory);

}  // namespace hv::engine
