#pragma once
// The stages of an import after the document, buffers and images: each
// reads the validated document and fills its part of the model.

#include <vector>

#include "asset/load/accessor.h"
#include "asset/load/document.h"
#include "asset/load/import_error.h"
#include "asset/load/imported_model.h"

namespace hv::asset::gltf {

// One record per material; texture slots become image indices.
std::vector<ImportedMaterial> import_materials(const Document& doc);

// The rest transform a node matrix stands for: translation from the fourth
// column, scales from the column lengths (z negated when the determinant is
// negative), rotation from the scaled-out columns.
void decompose_matrix(const Mat4& m, Vec3& translation, Vec4& rotation, Vec3& scale);

// One record per node with its rest transform and parent (a node listed by
// two parents keeps the later one).
std::vector<ImportedNode> import_nodes(const Document& doc);

// One record per skin with exactly one inverse bind matrix per joint
// (identity where the accessor has none or cannot be read).
std::vector<ImportedSkin> import_skins(const Document& doc, const AccessorReader& reader);

// Triangle primitives of the nodes reached from the scene, with warnings.
// Fails (Invalid) on an index past the vertices or over the memory budget.
ImportResult<void> import_meshes(const Document& doc, const AccessorReader& reader, ImportedModel& model);

// Clips of translation, rotation and scale channels, with warnings. Cannot fail.
void import_animations(const Document& doc, const AccessorReader& reader, ImportedModel& model);

}  // namespace hv::asset::gltf
