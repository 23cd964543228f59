#pragma once
// Layer 2 of the engine, the physics system; it reads the input, actions and
// camera records (layer 0) and the entity table (layer 1).
//
// The rigid-body world inside the engine. The physics library lives behind
// a pointer so that nothing outside engine/physics sees its headers; this
// record holds the constants the world is born with and the engine's own
// bookkeeping around the library: one body and collider per entity with a
// body, shape caches, joints, the player's capsule and the terrain body.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/vec.h"
#include "engine/physics/debug_line.h"
#include "engine/physics/joint_record.h"
#include "engine/physics/shape_cache.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

class EntityTable;
struct DetailTiles;
struct HeightGrid;
struct MeshShape;

// The settings handed to the kinematic character controller.
struct CharacterSettings {
  Vec3 up{0, 1, 0};
  float offset = 0.02f;             // skin, metres
  bool slide = true;                // slide along obstacles
  float autostep_height = 0.35f;    // highest step climbed, metres
  float autostep_width = 0.2f;      // free width needed on the step, metres
  bool autostep_dynamic = false;    // never step onto dynamic bodies
  float snap_to_ground = 0.3f;      // metres
  float max_climb_angle = 0.80285144f;  // radians (46 degrees)
  float min_slide_angle = 0.87266463f;  // radians (50 degrees)
  float normal_nudge = 0.0001f;
};

// Every body and collider carries a 128-bit value naming its owner: the
// entity id, or one of the marks below.
struct UserValue {
  uint64_t high = 0;
  uint64_t low = 0;
  static constexpr UserValue entity(EntityId id) { return {0, id}; }
  bool operator==(const UserValue&) const = default;
};
// The player's walking capsule: contacts name no entity on its side.
inline constexpr UserValue kPlayerUserValue{~uint64_t{0}, ~uint64_t{0}};
// The terrain's body and colliders: contacts with them make no record.
inline constexpr UserValue kTerrainUserValue{~uint64_t{0}, ~uint64_t{0} - 1};
// The joints' anchor body, standing for the world.
inline constexpr UserValue kAnchorUserValue{0, 0};

// A body or collider: an arena index and its generation, so a
// handle to something removed never names its successor.
struct BodyHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const BodyHandle&) const = default;
};
struct ColliderHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool operator==(const ColliderHandle&) const = default;
};

struct Aabb {
  Vec3 min, max;
  bool operator==(const Aabb&) const = default;
};

// An entity and a vector: impulse and velocity requests from commands and
// scripts, applied by the next step.
struct VectorRequest {
  EntityId entity = 0;
  Vec3 value;
};

// A contact that began (started) or ended; an absent side is no entity.
struct CollisionRecord {
  std::optional<EntityId> a, b;
  bool started = false;
  bool operator==(const CollisionRecord&) const = default;
};

enum class BodyType : uint8_t { Dynamic, Fixed, Kinematic };

struct BodyDesc {
  BodyType type = BodyType::Fixed;
  Vec3 position;
  Quat rotation;
  bool lock_rotation = false;
  bool ccd = false;
  UserValue user;
};

struct ColliderDesc {
  SharedShape shape;
  Vec3 translation;  // in the body's frame; the rotation is always identity
  float friction = 0.5f;
  float restitution = 0;
  bool sensor = false;
  // Mass of a dynamic body's collider; without one the density gives it.
  std::optional<float> mass;
  float density = 1;
  bool collision_events = false;
  // Sensors and the player's capsule meet every kind of body, fixed ones too.
  bool all_pairs = false;
  UserValue user;
};

// The character part of an entry, for "character" bodies only.
struct CharacterPart {
  SharedShape shape;
  Vec3 local_translation;
  Vec3 velocity;         // metres per second, as scripts set and read it
  Vec3 ground_position;  // where it last stood on the ground
  bool grounded = false;
};

inline constexpr uint8_t kCharacterAirborne = 0;
inline constexpr uint8_t kCharacterGrounded = 1;
inline constexpr uint8_t kCharacterNone = 2;

// What the engine keeps per entity with a body: its handles and the
// entity's physics fields at its last sync.
struct PhysicsEntry {
  BodyHandle body;
  ColliderHandle collider;
  Quat rotation;
  Vec3 position;
  Vec3 scale;
  uint32_t mesh = 0;
  std::shared_ptr<const MeshShape> mesh_asset;  // compared by identity
  float mass = 0;
  float friction = 0;
  float bounce = 0;
  ShapeKind shape = ShapeKind::Auto;
  BodyKind body_kind = BodyKind::None;
  bool sensor = false;
  bool lock_rotation = false;
  std::optional<CharacterPart> character;
  uint64_t seen = 0;  // the last sync that found its entity with a body

  uint8_t character_state() const {
    if (!character) return kCharacterNone;
    return character->grounded ? kCharacterGrounded : kCharacterAirborne;
  }
};

struct PlayerCharacter {
  float jump_speed = 5.0f;  // metres per second
  float vertical_speed = 0;
  Vec3 ground_position;     // the eye when the player last stood on the ground
  uint8_t state = kCharacterNone;  // created by the first playing tick
  std::optional<BodyHandle> body;
  std::optional<ColliderHandle> collider;
};

// The physics debug view: at most this many segments, of the colliders
// within reach of the view.
inline constexpr size_t kDebugLineLimit = 120000;
inline constexpr float kDebugReach = 150;  // metres

// An entity pair that touched during character movement; `a` is absent for
// geometry that belongs to no entity.
using ContactPair = std::pair<std::optional<EntityId>, std::optional<EntityId>>;

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(PhysicsWorld&&) noexcept;
  PhysicsWorld& operator=(PhysicsWorld&&) noexcept;

  CharacterSettings character_settings;
  std::vector<Aabb> changed_regions;  // static geometry that appeared, moved or went
  bool all_changed = false;
  std::unordered_map<EntityId, PhysicsEntry> entries;
  std::set<ContactPair> character_contacts;  // last tick's pairs
  std::vector<CollisionRecord> collision_records;
  std::vector<CollisionRecord> character_contact_records;
  std::vector<VectorRequest> impulse_requests;
  std::vector<VectorRequest> velocity_requests;
  std::vector<BodyHandle> added_bodies;
  PlayerCharacter player;
  ShapeCaches shape_caches;
  std::map<uint32_t, JointRecord> joints;  // by joint id
  uint32_t last_joint_id = 0;
  std::optional<BodyHandle> anchor_body;
  // The terrain's ground as physics holds it; only the terrain's update
  // writes these, and the world ray cast marches over them.
  uint64_t terrain_generation = 0;  // the terrain generation it was built from
  bool terrain_changed = false;     // rebuilt since the step last looked
  std::shared_ptr<const HeightGrid> terrain_heightfield;
  float terrain_base = 0;
  // Lowest and highest height above the base, widened by the detail tiles'
  // range while their colliders are in place.
  std::array<float, 2> terrain_height_range{0, 0};
  std::shared_ptr<const DetailTiles> terrain_detail;  // tiles whose colliders are in place
  std::optional<BodyHandle> terrain_body;
  std::optional<ColliderHandle> terrain_collider;
  std::map<std::pair<uint64_t, uint64_t>, ColliderHandle> detail_colliders;  // by tile (tx, tz)
  std::vector<Aabb> terrain_regions;  // where the ground's collision changed

  Vec3 gravity() const { return gravity_; }
  // Stores the vector and wakes every body, so resting ones feel it.
  void set_gravity(Vec3 gravity);

  // Brings bodies and colliders in line with the entities: creates,
  // rebuilds, moves and removes them, then re-creates the library joints.
  // Does not advance the simulation.
  void sync_and_step(const EntityTable& entities,
                     std::span<const std::shared_ptr<const MeshShape>> meshes);

  // Lets go of every entity's body and every joint: a world put back under
  // the ids it had gets its bodies afresh, at rest, from the next sync,
  // and keeps no joint made since.
  void forget_entities();

  // The entity's linear velocity: a character's kept velocity, a body's
  // velocity, or zero without a live body.
  Vec3 linear_velocity(EntityId id) const;
  // True for a "character" entity that stood on the ground after its last move.
  bool is_grounded(EntityId id) const;

  BodyHandle create_body(const BodyDesc& desc);
  // Attaches the collider to the parent (which must be live), or leaves it
  // free standing without one. Nothing when the parent is gone. A body's
  // second and later colliders move with it only when it is placed
  // (place_body), so only fixed bodies such as the terrain take more than one.
  std::optional<ColliderHandle> insert_collider(const ColliderDesc& desc,
                                                std::optional<BodyHandle> parent);
  // Removes the body with its colliders and the library joints attached to it.
  void remove_body(BodyHandle body);
  void remove_collider(ColliderHandle collider);
  // Reports the world box of each non-sensor collider of a live fixed body.
  void mark_changed_region(BodyHandle body);
  // Removes the player's capsule; the next walking tick makes a new one.
  void remove_player_body();

  // Refills `lines` with the outlines of the colliders near `view`.
  void debug_shapes(Vec3 view, std::vector<DebugLine>& lines) const;

  // Reading the library's state.
  bool body_live(BodyHandle body) const;
  std::optional<std::pair<Vec3, Quat>> body_pose(BodyHandle body) const;
  Vec3 body_velocity(BodyHandle body) const;
  std::optional<float> body_mass(BodyHandle body) const;
  bool body_sleeping(BodyHandle body) const;
  std::optional<UserValue> collider_user(ColliderHandle collider) const;
  std::optional<Aabb> collider_aabb(ColliderHandle collider) const;
  SharedShape collider_shape(ColliderHandle collider) const;
  size_t body_count() const;
  size_t library_joint_count() const;
  Vec3 library_gravity() const;

  // Changing bodies directly, for the step and for tests.
  void set_body_velocity(BodyHandle body, Vec3 velocity);
  void set_next_kinematic_pose(BodyHandle body, Vec3 position, Quat rotation);
  void place_body(BodyHandle body, Vec3 position, Quat rotation, bool wake);
  void wake_body(BodyHandle body);
  // One step of the library's pipeline with the world's gravity.
  void step_library(float dt);

  // The library's world; defined in engine/physics only.
  struct Library;
  Library& library() { return *library_; }
  const Library& library() const { return *library_; }

 private:
  void sync_joints(const EntityTable& entities);

  Vec3 gravity_{0, -9.81f, 0};
  uint64_t syncs_ = 0;
  std::unique_ptr<Library> library_;
};

}  // namespace hv::engine
