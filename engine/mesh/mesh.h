#pragma once
// Layer 1 of the engine (the world model): meshes and their builders.
//
// The CPU mesh of every drawable shape and the small builders the built-in
// shapes are made from. The vertex layout is the vertex buffer's.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "platform/core/result.h"

namespace hv::engine {

struct Vertex {
  Vec3 position;
  Vec3 normal;  // unit length or zero
  Vec3 tint{1, 1, 1};  // linear RGB multiplied into the instance colour
  Vec2 uv;
  bool operator==(const Vertex&) const = default;
};
static_assert(sizeof(Vertex) == 44, "the scene pipelines read 44-byte vertices");

struct MeshPart {
  uint32_t first = 0;     // first index of the part
  uint32_t count = 0;     // number of indices
  uint32_t material = 0;  // material id
  bool operator==(const MeshPart&) const = default;
};

// "Part { first: F, count: C, material: M }"
std::string part_text(const MeshPart& part);

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle, counter-clockwise from the front
  // Empty: the whole index list is one part drawn with material 0.
  std::vector<MeshPart> parts;

  // Four corners counter-clockwise from the front, starting lower left.
  void add_quad(Vec3 c0, Vec3 c1, Vec3 c2, Vec3 c3, Vec3 normal);
  // A flat face of three or four points turned toward `reference`,
  // whichever order the points come in.
  void add_polygon(std::span<const Vec3> points, Vec3 reference);
  void add_disc(float y, float radius, uint32_t segments, bool facing_up);
  // Appends `other`'s geometry and parts; a mesh without indices adds nothing.
  void append(const Mesh& other);
  // The same; onto an empty mesh, `other`'s lists are taken over instead of
  // copied (a model of one large part).
  void append(Mesh&& other);
  // Gives every part (or one part over all indices) the material.
  Mesh& set_material(uint32_t material);
  // Checks indices and parts before a mesh goes to the GPU.
  Status validate() const;

 private:
  // Adds a range at the end, merged into the last one when it continues it
  // in the same material.
  void add_part(MeshPart p);
};

// Faceted shapes used when model files are meshed (at least 3 sides).
Mesh cylinder_mesh(uint32_t segments);
Mesh cone_mesh(uint32_t segments);

}  // namespace hv::engine
