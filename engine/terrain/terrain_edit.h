#pragma once
// Writing the land's shared heights and paint weights, and taking brush
// strokes back and forth. The heights and weights are shared read-only with
// build jobs and the renderer's snapshot: a writer gets its own copy while
// another holder remains, so no holder sees half a change.

#include <optional>
#include <string>
#include <vector>

#include "engine/terrain/splat_paint.h"
#include "engine/terrain/terrain_undo.h"
#include "platform/core/result.h"

namespace hv::engine {

struct HeightGrid;
struct Terrain;

HeightGrid& heights_mut(Terrain& terrain);
SplatWeights& splat_mut(Terrain& terrain);

// The undo store's view of the heights and of the weights.
GridFloats height_floats(HeightGrid& grid);
GridFloats splat_floats(SplatWeights& splat);

// Starts the splat map from the layers' rules when the land has none.
void ensure_splat(Terrain& terrain, const std::vector<TerrainLayer>& layers);

// After heights changed inside `cells`: the tiles and the collider follow,
// the height range is worked out again, and the land counts as edited.
void mark_heights_changed(Terrain& terrain, const CellRect& cells);

// Undoes (or redoes) the last stroke; with `stroke`, only when the last
// stroke carries that key. The kind of the stroke, or why nothing changed.
Result<BrushKind> undo_terrain_stroke(Terrain& terrain, bool redo, std::optional<uint64_t> stroke);

// Puts built heights in place as a finished build does: paint weights and
// the height range start over and the undo store gets its budget from the
// machine's memory (system_memory's answer).
void install_terrain_heights(Terrain& terrain, std::shared_ptr<const HeightGrid> heights,
                             std::optional<SystemMemory> memory);

// What a world lent to scripts needs of the terrain to answer height and
// ray questions: the description and the shared heights and weights, held
// read-only (a dab then copies rather than writes under the loan).
void share_terrain_view(Terrain& into, const Terrain& from);
// Lets go of the shared heights and weights again.
void release_terrain_view(Terrain& view);

// What streamed heightmap tiles may hold: a sixteenth of the machine's total
// memory, 256 MiB to 4 GiB, or 512 MiB when the memory is not known
// (nothing, or a total of 0).
uint64_t terrain_detail_budget(std::optional<SystemMemory> memory);

}  // namespace hv::engine
