/*
 * Walks the scene's nodes and appends one ImportedMesh per triangle primitive for each node that
 * instances a mesh. The position count sets the length of the other vertex lists; missing or
 * mismatched ones are replaced by defaults or computed values. Problems limited to one primitive
 * become warnings in the model, while an index out of range or an exhausted memory budget ends the
 * import with an error.
 */
#include <numeric>

#include "asset/load/stages.h"

namespace hv::asset::gltf {

namespace {

// Modes 0 to 6 index the table directly, so its order matters: 4 gives Triangles, and 7 or more
// gives Unknown.
const char* mode_name(std::uint8_t mode) {
  static constexpr const char* kNames[] = {"Points",    "Lines",         "LineLoop",   "LineStrip",
                                           "Triangles", "TriangleStrip", "TriangleFan"};
  return mode < 7 ? kNames[mode] : "Unknown";
}

// Nodes in the order their meshes are imported: the scene's roots (or every
// node without a parent when there is no scene), depth first, each node
// once however often it is reached.
std::vector<std::uint32_t> node_order(const Document& doc, const std::vector<ImportedNode>& nodes) {
  std::vector<std::uint32_t> roots;
  // The scene the document selects wins, then its first scene. Nodes that cannot be reached from
  // the chosen roots contribute no meshes.
  if (doc.scene) {
    roots = doc.scenes[*doc.scene].nodes;
  } else if (!doc.scenes.empty()) {
    roots = doc.scenes[0].nodes;
  } else {
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      if (!nodes[i].parent) roots.push_back(i);
    }
  }
  std::vector<std::uint32_t> order;
  std::vector<bool> visited(doc.nodes.size(), false);
  // An explicit stack: a chain of a million nodes must not exhaust the
  // thread's stack. Taking a node when it is popped keeps pre-order.
  std::vector<std::uint32_t> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    const std::uint32_t n = stack.back();
    stack.pop_back();
    // A node can be stacked several times, through repeated roots or several parents. Testing here
    // also ends the walk if the children form a cycle.
    if (visited[n]) continue;
    visited[n] = true;
    order.push_back(n);
    const std::vector<std::uint32_t>& children = doc.nodes[n].children;
    // Pushed in reverse so that the first child ends on top: children 4 and 7 are pushed as 7, 4,
    // and 4 is taken next with its whole subtree before 7.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return order;
}

// Area-weighted face normals summed per vertex, then made unit length;
// vertices no triangle uses point up.
std::vector<Vec3> computed_normals(const std::vector<Vec3>& positions, const std::vector<std::uint32_t>& indices) {
  std::vector<Vec3> normals = filled_list(positions.size(), Vec3{0, 0, 0});
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const Vec3& p0 = positions[indices[t]];
    const Vec3& p1 = positions[indices[t + 1]];
    const Vec3& p2 = positions[indices[t + 2]];
    // The cross product is as long as twice the triangle's area, so adding it unscaled gives the
    // area weighting; a triangle with no area adds nothing.
    const Vec3 face = cross({p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]});
    for (std::size_t k = 0; k < 3; ++k) {
      Vec3& n = normals[indices[t + k]];
      n = {n[0] + face[0], n[1] + face[1], n[2] + face[2]};
    }
  }
  for (Vec3& n : normals) n = unit_or_up(n);
  return normals;
}

// Holds only references, so the document, reader and model must outlive it.
class MeshImport {
 public:
  MeshImport(const Document& doc, const AccessorReader& reader, ImportedModel& model)
      : doc_(doc), reader_(reader), model_(model) {}

  // Stops at the first error; meshes appended before it stay in the model.
  ImportResult<void> run() {
    for (const std::uint32_t n : node_order(doc_, model_.nodes)) {
      const Node& node = doc_.nodes[n];
      if (!node.mesh) continue;
      const Mesh& mesh = doc_.meshes[*node.mesh];
      for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        const std::string label =
            "mesh " + (mesh.name ? *mesh.name : std::string("(unnamed)")) + " primitive " + std::to_string(p);
        ImportResult<void> done = primitive(mesh.primitives[p], label, n, node.skin);
        if (!done) return done;
        // A read cut short by the budget may look like an absent attribute and have been given a
        // default, so the flag is tested after each primitive as well.
        if (reader_.budget().exceeded) return std::unexpected(over_budget());
      }
    }
    return {};
  }

 private:
  void warn(const std::string& label, const char* text) { model_.warnings.push_back(label + text); }

  // Gives none both when the primitive lacks the attribute and when the reader yields nothing;
  // callers cannot tell the two apart. The member pointer selects the accessor conversion and with
  // it the element type.
  template <class T>
  std::optional<std::vector<T>> read_attribute(const Primitive& prim, std::string_view name,
                                               std::optional<std::vector<T>> (AccessorReader::*read)(std::uint32_t)
                                                   const) {
    const std::optional<std::uint32_t> accessor = prim.attribute(name);
    if (!accessor) return std::nullopt;
    return (reader_.*read)(*accessor);
  }

  ImportResult<void> primitive(const Primitive& prim, const std::string& label, std::uint32_t node,
                               std::optional<std::uint32_t> skin) {
    if (prim.mode != 4) {
      model_.warnings.push_back(label + " uses mode " + mode_name(prim.mode) +
                                ", only Triangles is supported, skipped");
      return {};
    }
    if (prim.target_count > 0) warn(label, " has morph targets, which are ignored");
    std::optional<std::vector<Vec3>> positions = read_attribute(prim, "POSITION", &AccessorReader::vec3);
    // Must come before the test for missing positions, or running out of budget would be reported
    // as a skipped primitive.
    if (reader_.budget().exceeded) return std::unexpected(over_budget());
    if (!positions) {
      warn(label, " has no positions, skipped");
      return {};
    }
    ImportedMesh mesh;
    mesh.positions = std::move(*positions);
    const std::size_t n = mesh.positions.size();
    // Defaults and computed lists are charged like the lists read.
    if (!reader_.budget().take(std::uint64_t{n} * (sizeof(Vec3) * 2 + sizeof(Vec2)))) {
      return std::unexpected(over_budget());
    }

    std::optional<std::vector<std::uint32_t>> indices;
    if (prim.indices) indices = reader_.indices(*prim.indices);
    if (indices) {
      mesh.indices = std::move(*indices);
    } else {
      // With no index list each run of three vertices is a triangle: six vertices give 0, 1, 2 and
      // 3, 4, 5. The generated list costs four bytes per vertex.
      if (!reader_.budget().take(std::uint64_t{n} * 4)) return std::unexpected(over_budget());
      mesh.indices = filled_list<std::uint32_t>(n);
      std::iota(mesh.indices.begin(), mesh.indices.end(), 0u);
    }
    if (mesh.indices.size() % 3 != 0) {
      // Integer division rounds down to whole triangles: 8 indices become 8 / 3 * 3 = 6.
      mesh.indices.resize(mesh.indices.size() / 3 * 3);
      warn(label, " has a partial triangle, it was dropped");
    }
    // Runs after the trim, so dropped indices are not tested, and before the normals are computed,
    // which relies on it. With n = 4, index 3 passes and index 4 fails the whole import.
    for (const std::uint32_t index : mesh.indices) {
      if (index >= n) {
        return std::unexpected(ImportError::invalid(label + " has index " + std::to_string(index) + " but only " +
                                                    std::to_string(n) + " vertices"));
      }
    }

    std::optional<std::vector<Vec3>> normals = read_attribute(prim, "NORMAL", &AccessorReader::vec3);
    if (normals && normals->size() == n) {
      mesh.normals = std::move(*normals);
    } else {
      // Only a wrong count is worth a warning; absent normals are computed silently.
      if (normals) warn(label, " has a wrong normal count, recomputed");
      mesh.normals = computed_normals(mesh.positions, mesh.indices);
    }
    std::optional<std::vector<Vec2>> uvs = read_attribute(prim, "TEXCOORD_0", &AccessorReader::texcoords);
    // Texture coordinates and colours of the wrong length are replaced without a warning, by zero
    // and by white, which keeps one entry per vertex.
    mesh.uvs = uvs && uvs->size() == n ? std::move(*uvs) : filled_list(n, Vec2{0, 0});
    std::optional<std::vector<Vec3>> colors = read_attribute(prim, "COLOR_0", &AccessorReader::colors);
    mesh.colors = colors && colors->size() == n ? std::move(*colors) : filled_list(n, Vec3{1, 1, 1});

    // The skin comes from the node, not the mesh, so the same primitive can be skinned under one
    // node and plain under another.
    if (skin) {
      auto joints = read_attribute(prim, "JOINTS_0", &AccessorReader::joints);
      auto weights = read_attribute(prim, "WEIGHTS_0", &AccessorReader::weights);
      const std::size_t joint_count = model_.skins[*skin].joints.size();
      bool ok = joints && weights && joints->size() == n && weights->size() == joints->size();
      // All four joint numbers of a vertex are tested, even those whose weight is zero. With 20
      // joints, 19 passes and 20 makes the whole primitive unskinned.
      for (std::size_t v = 0; ok && v < joints->size(); ++v) {
        for (const std::uint16_t j : (*joints)[v]) ok = ok && j < joint_count;
      }
      if (ok) {
        mesh.skin = skin;
        mesh.joints = std::move(*joints);
        mesh.weights = std::move(*weights);
      } else {
        warn(label, " has a skin but missing or invalid joints or weights, treated as unskinned");
      }
    }
    mesh.material = prim.material;
    mesh.node = node;
    model_.meshes.push_back(std::move(mesh));
    return {};
  }

  const Document& doc_;
  const AccessorReader& reader_;
  ImportedModel& model_;
};

}  // namespace

// The model's nodes and skins must be filled first: the nodes supply the roots when there is no
// scene, and the skins supply the joint counts.
ImportResult<void> import_meshes(const Document& doc, const AccessorReader& reader, ImportedModel& model) {
  return MeshImport(doc, reader, model).run();
}

}  // namespace hv::asset::gltf
