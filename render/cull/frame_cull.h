#pragma once
// The frame's culling: which entities the camera sees, which may cast sun or
// local-light shadows, which the global illumination sees, and the
// shadow-casting local lights; then the drawn instances grouped per (mesh,
// material) and per pass into the DrawList the scene passes draw from.
//
// Large frames run their steps on a worker pool (4096 entities and up, in
// pieces of 1024 or more on average, each writing its own part of the
// output; a thread's share is cut into pieces that grow smaller, so that
// the last of a step are short); the result is the same as the serial one.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "asset/math/transform.h"
#include "engine/math/vec.h"
#include "engine/terrain/scatter_cells.h"
#include "engine/world/id_index.h"
#include "platform/threads/line_vector.h"
#include "platform/threads/pool.h"
#include "render/records/frame_instance.h"
#include "render/records/scene_records.h"

namespace hv::render {

inline constexpr std::uint8_t kCullMain = 1;      // drawn by the camera
inline constexpr std::uint8_t kCullShadow = 2;    // may cast a shadow
inline constexpr std::uint8_t kCullGi = 4;        // seen by the global illumination
inline constexpr std::uint8_t kCullLight = 8;     // a light whose sphere is in view
inline constexpr std::uint8_t kCullGiLight = 16;  // a light near enough for the global illumination
inline constexpr std::uint8_t kCullDrawn = kCullMain | kCullShadow | kCullGi;

inline constexpr std::size_t kCullParallelItems = 4096;
inline constexpr std::size_t kCullPiece = 1024;
// A pool's work is cut into this many pieces per thread, so that a thread
// held up elsewhere, or slowed by a busy neighbour on its core, leaves
// little for the others to wait on; each thread's share is cut in these
// parts, the smallest last.
inline constexpr std::array<std::size_t, 5> kCullShareCuts{8, 6, 3, 2, 1};
inline constexpr std::size_t kCullPiecesPerThread = kCullShareCuts.size();
inline constexpr std::size_t kMaxShadowLights = 64;
// Beyond this from the camera nothing is voxelised for the global illumination.
inline constexpr float kGiReach = 150.0f;

// Five planes (a, b, c, d) with unit normals; a point p is inside when
// a*px + b*py + c*pz + d >= 0. There is no far plane.
struct Frustum {
  std::array<std::array<float, 4>, 5> planes{};
};

// A sphere passes when its signed distance to every plane is at least
// -radius; without a frustum (the headset view) everything passes.
bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius);

// What the frame is culled for.
struct CullView {
  std::optional<Frustum> frustum;
  engine::Vec3 camera;
  std::span<const float> mesh_radii;  // bounding radius per mesh index
  float shadow_distance = 60;         // metres
  std::uint32_t light_shadows = 8;    // local shadow views; 0 turns local shadows off
  float gi = 1;                       // 0 turns global illumination off
  bool sun_shadows = true;
};

// A shadow-casting local light.
struct ShadowLight {
  engine::Vec3 centre;
  float range = 0;
  bool operator==(const ShadowLight&) const = default;
};

struct CullResult {
  std::uint32_t mesh = 0;
  std::uint8_t flags = 0;
  std::uint32_t material = 0;
  bool operator==(const CullResult&) const = default;
};

// One instanced draw: `instance_count` slots from `first_instance` of the
// draw list's slots, of one mesh; a material other than 0 replaces each
// part's own.
struct MeshDraw {
  std::uint32_t mesh = 0;
  std::uint32_t material = 0;
  std::uint32_t first_instance = 0;
  std::uint32_t instance_count = 0;
  bool operator==(const MeshDraw&) const = default;
};
static_assert(sizeof(MeshDraw) == 16);

enum : uint32_t { kLightPoint = 0, kLightSpot = 1 };
enum : uint32_t { kShadowNone = 0, kShadowWanted = 1, kShadowAssigned = 2 };

struct LightShadow {
  uint32_t state = kShadowNone;
  uint32_t first_layer = 0;  // in state kShadowAssigned
  float tan_half = 0;        // of the layer views' field of view, in state kShadowAssigned
  bool operator==(const LightShadow&) const = default;
};

// A local light of the frame.
struct FrameLight {
  uint32_t kind = kLightPoint;
  float inner_angle = 0;  // spot cone half-angles in radians
  float angle = 0;
  LightShadow shadow;
  std::array<float, 3> position{};
  std::array<float, 3> direction{0, 0, -1};
  std::array<float, 3> color{1, 1, 1};  // linear
  float intensity = 0;
  float range = 0;
  bool operator==(const FrameLight&) const = default;
};

// A run of the frame's particles drawn with one blend.
struct ParticleRange {
  uint32_t first = 0;
  uint32_t count = 0;
  uint8_t additive = 0;
  bool operator==(const ParticleRange&) const = default;
};

// The frame's draw input. Every entity drawn by any pass has one instance
// record, in entity order; the batches count in `slots`, which name an
// instance each. The camera's slots come first, then the shadow casters',
// then the global illumination's; an entity in several sets has a slot in
// each. What the layers above draw over the scene comes beside it, as
// FrameOverlays.
struct DrawList {
  std::vector<GpuInstance> instances;
  std::vector<std::uint32_t> slots;
  // The slots as the draws read them.
  SlotInstances drawn() const { return {instances, slots}; }
  std::vector<MeshDraw> batches;         // the camera's
  std::vector<MeshDraw> shadow_batches;  // the possible shadow casters'
  std::vector<FrameLight> lights;        // the local lights
  std::vector<MeshDraw> gi_batches;      // what the global illumination sees
  std::vector<FrameLight> gi_lights;
  std::vector<GpuParticle> particles;
  std::vector<ParticleRange> particle_ranges;
  bool operator==(const DrawList&) const = default;
};

// The sun's shadows reach this far from the camera.
float sun_shadow_reach(float shadow_distance);

// The instance record of one entity: translation x rotation x scale,
// colour (rgb, 1), and sway held to 0..1. Inline: the cull writes one per
// drawn entity.
inline GpuInstance gpu_instance(const FrameInstance& e) {
  GpuInstance g;
  g.model = asset::trs_matrix({e.position.x, e.position.y, e.position.z},
                              {e.rotation.x, e.rotation.y, e.rotation.z, e.rotation.w}, {e.scale.x, e.scale.y, e.scale.z});
  g.color = {e.color.x, e.color.y, e.color.z, 1.0f};
  g.params = {e.emissive, e.roughness, e.metallic, std::clamp(e.sway, 0.0f, 1.0f)};
  return g;
}

namespace cull {
struct CasterCandidates;
struct DrawnLists;
struct LightGrid;
struct PairTable;
// A batch's mesh and material (0: the mesh's own).
struct BatchKey {
  std::uint32_t mesh = 0;
  std::uint32_t material = 0;
};
}  // namespace cull

// Runs the frame's steps and keeps their working lists between frames (they
// are cleared, not freed). The steps are public so that each can be timed;
// build() runs them in order. Without a pool every step runs on the calling
// thread. Each step cuts the entities into the same pieces, and on a pool a
// piece goes to the thread that had it in the step before where it can, so
// that its lists are still in that thread's cache.
class FrameCull {
 public:
  FrameCull();
  ~FrameCull();
  FrameCull(const FrameCull&) = delete;
  FrameCull& operator=(const FrameCull&) = delete;

  void build(InstanceView entities, const CullView& view, DrawList& out, WorkerPool* pool);

  // From now on one entity at a time, as on a processor without AVX2, where
  // the steps take eight at once when the processor has it. The output is
  // the same either way; tests compare the two.
  void take_one_at_a_time() { eight_wide_ = false; }

  // One CullResult per entity with every flag but the shadows of local
  // lights; each piece keeps its shadow-casting lights in view and the
  // entities a local light could still make casters.
  void classify(InstanceView entities, const CullView& view, WorkerPool* pool);
  // The shadow-casting lights (only when the view has local shadows): in
  // entity order, or the 64 nearest to the camera, nearest first.
  void find_shadow_lights(const CullView& view);
  // The entities touching a shadow light marked as casters; then each piece
  // lists its drawn entities and counts them per pass and batch key.
  void count_draws(const CullView& view, WorkerPool* pool);
  // The batches in their order, the three draw lists of `out`, and where
  // each batch's slots of each pass begin and each piece's within them.
  void assign_batches(DrawList& out, WorkerPool* pool);
  // The instance records of `out`, one per entity drawn by any pass, and
  // the slots naming them.
  void fill_draws(InstanceView entities, DrawList& out, WorkerPool* pool);
  // After build(): the terrain's instanced sets in order, each skipped when
  // its sphere is beyond its reach or outside the frustum, its copies
  // shrinking away over their fade, appended to the camera's batches.
  static void add_scatter_sets(std::span<const std::shared_ptr<const engine::InstancedBatch>> sets,
                               const CullView& view, DrawList& out);

  const std::vector<ShadowLight>& shadow_lights() const { return shadow_lights_; }
  const std::vector<CullResult>& cull_results() const { return cull_results_; }
  // The entities whose results have bit 3 or 4 (a light in view, or near
  // enough for the global illumination), in entity order.
  const std::vector<std::uint32_t>& lit() const { return lit_; }

 private:
  using BatchKey = cull::BatchKey;
  bool eight_wide_ = false;  // the processor runs the AVX2 forms
  // One piece of the entities and what it found. It starts a cache
  // line and its lists have lines of their own, so pieces on different
  // threads never write the same line.
  struct alignas(64) Piece {
    std::size_t begin = 0;
    std::size_t end = 0;
    LineVector<ShadowLight> lights;
    LineVector<std::uint32_t> lit;
    std::uint32_t candidates = 0;  // kept from its first entity's place on
    // The entities a local light makes casters, in order.
    LineVector<std::uint32_t> casters;
    // Per batch key, the three passes' counts packed in one word, and a
    // spare word; the pairs' keys in the order the piece first met them,
    // and per key the frame it was last met in; the pairs it met that had
    // no key yet.
    LineVector<std::uint64_t> counts;
    LineVector<std::uint32_t> first_met;
    LineVector<std::uint32_t> met;
    LineVector<BatchKey> unnumbered;
    // Per key, three passes and one unused: where the piece's slots begin
    // within the batch's.
    LineVector<std::uint32_t> offsets;
    // Room for fill_draws() to sort the piece's slots in.
    LineVector<std::uint32_t> run_end, runs;
    std::uint32_t drawn = 0;
    std::array<std::uint32_t, 3> members{};  // per pass
    std::uint32_t first_drawn = 0;
  };
  // The lists sized for n entities, and the pieces cut.
  void prepare(std::size_t n, const CullView& view, WorkerPool* pool);
  // A new stamp for the keys the pieces meet.
  void next_stamp();
  // Cuts [0, n) into the pieces the steps run: one without a pool or below
  // kCullParallelItems, unless a piece would be too large to count in;
  // with a pool, each thread's own pieces as kCullShareCuts.
  void split(std::size_t n, WorkerPool* pool);
  // Each step's work on one piece, and what joins the pieces between steps.
  void classify_piece(Piece& piece, InstanceView entities, const CullView& view);
  void join_lit();
  void build_light_grid(const CullView& view);
  void count_piece(Piece& piece);
  // Keys for the pairs the pieces met without one, and the pieces counted
  // again with them.
  void settle_keys();
  // assign_batches() in four parts: where each piece's instance records
  // begin, with the offsets, totals and instance records sized; the order
  // of the batches; for the job-th even share of the keys, each piece's
  // place within each batch and the batches' totals; then where each batch
  // begins, with the slots sized.
  void size_batches(DrawList& out);
  void order_batches();
  void place_keys(std::size_t job);
  void start_batches(DrawList& out);
  void fill_piece(Piece& piece, std::span<const FrameInstance> entities, DrawList& out);
  template <class Fn>
  void for_pieces(WorkerPool* pool, Fn&& fn);

  // In the fill: whether a piece has begun placing the batches, and
  // whether they are placed (or failed to be).
  enum : int { kStartsOpen, kStartsPlacing, kStartsPlaced, kStartsFailed };
  alignas(64) std::atomic<int> starts_state_{kStartsOpen};
  std::vector<ShadowLight> shadow_lights_;
  std::vector<CullResult> cull_results_;
  std::vector<std::uint32_t> lit_;
  std::unique_ptr<cull::CasterCandidates> candidates_;
  std::unique_ptr<cull::LightGrid> grid_;  // the shadow lights, while the draws are counted
  bool casters_ = false;                   // whether any entity may be a caster by a local light
  // Batch keys, kept from frame to frame: a mesh without a material is
  // its own index, then every (mesh, material) pair met is numbered in the
  // order met; all are numbered afresh when the meshes change. The batches
  // come in key order for the meshes, then the pairs in the order this
  // frame first meets them.
  engine::IdIndex pair_keys_;
  std::unique_ptr<cull::PairTable> pair_table_;
  std::vector<BatchKey> keys_;
  std::size_t numbered_meshes_ = 0;
  std::size_t pairs_met_ = 0;  // in the last frame
  std::uint32_t frame_ = 0;  // stamps which keys a piece met in this count
  std::vector<std::uint32_t> key_seen_;
  std::vector<std::uint32_t> batch_order_;
  std::vector<std::uint32_t> totals_;  // per key, three passes and one unused
  std::uint32_t drawn_count_ = 0;
  std::vector<std::uint32_t> starts_;  // per key, three passes and one unused: the batch's first slot
  std::vector<Piece> pieces_;
  std::size_t piece_count_ = 0;
  std::size_t mesh_count_ = 0;
  PieceAffinity affinity_;
  // Per piece, from its first entity's place on: the entities drawn by any
  // pass, and each pass's members.
  std::unique_ptr<cull::DrawnLists> drawn_;
};

}  // namespace hv::render
