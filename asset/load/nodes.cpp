/*
 * Converts the document's nodes and skins into model records with unchanged indices. Nodes given
 * as a matrix are split into translation, rotation and scale, and the child lists are turned into
 * parent links.
 */
#include <cmath>

#include "asset/load/stages.h"

namespace hv::asset::gltf {

// The matrix is stored column by column: elements 0 to 2 are the first axis and 12 to 14 the
// translation. Shear cannot be expressed in the result.
void decompose_matrix(const Mat4& m, Vec3& translation, Vec4& rotation, Vec3& scale) {
  translation = {m[12], m[13], m[14]};
  const Vec3 c0 = {m[0], m[1], m[2]};
  const Vec3 c1 = {m[4], m[5], m[6]};
  const Vec3 c2 = {m[8], m[9], m[10]};
  const float det = dot(c0, cross(c1, c2));
  scale = {std::sqrt(dot(c0, c0)), std::sqrt(dot(c1, c1)), std::sqrt(dot(c2, c2))};
  // A quaternion cannot mirror, so a negative determinant is put on the Z scale. Diagonal (-1, 1,
  // 1) becomes scale (1, 1, -1) with rotation (0, 1, 0, 0), a half turn about Y.
  if (det < 0 || (det == 0 && std::signbit(det))) scale[2] = -scale[2];
  // The rotation matrix r, element (row, column): the columns without their
  // scales. A column scaled to nothing has no direction of its own; with
  // one such column it is the cross product of the other two, with more
  // the rotation is the identity.
  Vec3 u[3] = {c0, c1, c2};
  int flat = -1, flat_count = 0;
  for (int c = 0; c < 3; ++c) {
    // A NaN or infinite length is treated like zero, so it is never divided by.
    if (scale[c] != 0 && std::isfinite(scale[c])) {
      for (float& v : u[c]) v /= scale[c];
    } else {
      flat = c;
      ++flat_count;
    }
  }
  if (flat_count > 1) {
    rotation = {0, 0, 0, 1};
    return;
  }
  // The cyclic order keeps the axes right-handed: for a flat Y column this is Z cross X.
  if (flat_count == 1) u[flat] = cross(u[(flat + 1) % 3], u[(flat + 2) % 3]);
  float r[3][3];
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) r[row][c] = u[c][row];
  }
  const float trace = r[0][0] + r[1][1] + r[2][2];
  // Each branch takes the root for a large component, which keeps the divisor s away from zero.
  // The identity has trace 3, so s is 2 and w is 1.
  if (trace >= 0) {
    const float s = std::sqrt(trace + 1.0f);
    const float f = 0.5f / s;
    rotation = {(r[2][1] - r[1][2]) * f, (r[0][2] - r[2][0]) * f, (r[1][0] - r[0][1]) * f, s * 0.5f};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const float s = std::sqrt(r[0][0] - r[1][1] - r[2][2] + 1.0f);
    const float f = 0.5f / s;
    rotation = {s * 0.5f, (r[0][1] + r[1][0]) * f, (r[0][2] + r[2][0]) * f, (r[2][1] - r[1][2]) * f};
  } else if (r[1][1] > r[2][2]) {
    const float s = std::sqrt(r[1][1] - r[0][0] - r[2][2] + 1.0f);
    const float f = 0.5f / s;
    rotation = {(r[0][1] + r[1][0]) * f, s * 0.5f, (r[1][2] + r[2][1]) * f, (r[0][2] - r[2][0]) * f};
  } else {
    const float s = std::sqrt(r[2][2] - r[0][0] - r[1][1] + 1.0f);
    const float f = 0.5f / s;
    rotation = {(r[0][2] + r[2][0]) * f, (r[1][2] + r[2][1]) * f, s * 0.5f, (r[1][0] - r[0][1]) * f};
  }
}

std::vector<ImportedNode> import_nodes(const Document& doc) {
  std::vector<ImportedNode> out(doc.nodes.size());
  for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
    const Node& n = doc.nodes[i];
    ImportedNode& r = out[i];
    r.name = n.name;
    if (n.matrix) {
      decompose_matrix(*n.matrix, r.translation, r.rotation, r.scale);
    } else {
      r.translation = n.translation;
      r.rotation = n.rotation;
      r.scale = n.scale;
    }
  }
  // A second pass, because a child may come before its parent in the list. If several nodes list
  // the same child, the last one becomes its parent.
  for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
    for (std::uint32_t child : doc.nodes[i].children) out[child].parent = static_cast<std::uint32_t>(i);
  }
  return out;
}

std::vector<ImportedSkin> import_skins(const Document& doc, const AccessorReader& reader) {
  std::vector<ImportedSkin> out;
  out.reserve(doc.skins.size());
  for (const Skin& s : doc.skins) {
    ImportedSkin r;
    r.joints = s.joints;
    if (s.inverse_bind_matrices) {
      if (auto m = reader.matrices(*s.inverse_bind_matrices)) r.inverse_bind_matrices = std::move(*m);
    }
    // Gives exactly one matrix per joint: 5 joints with 3 matrices gain two identities, surplus
    // matrices are cut, and a skin without any gets all identities.
    r.inverse_bind_matrices.resize(r.joints.size(), kIdentity4);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace hv::asset::gltf
