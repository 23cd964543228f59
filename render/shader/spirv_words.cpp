#include "render/shader/spirv_words.h"

#include <map>
#include <spirv_cross/spirv.h>

namespace hv::render {

SpirvDeclarations read_spirv_declarations(std::span<const uint32_t> words) {
  SpirvDeclarations out;
  std::map<uint32_t, bool> array_types;         // id -> is an array or runtime array
  std::map<uint32_t, uint32_t> pointer_targets;  // pointer type id -> pointee type id
  std::map<uint32_t, uint32_t> pointer_classes;  // pointer type id -> storage class
  size_t at = 5;
  while (at < words.size()) {
    const uint32_t count = words[at] >> 16, op = words[at] & 0xFFFFu;
    if (count == 0 || at + count > words.size()) break;
    const uint32_t* w = &words[at];
    switch (op) {
      case SpvOpCapability: out.capabilities.push_back(w[1]); break;
      case SpvOpExtension: out.extensions.emplace_back(reinterpret_cast<const char*>(&w[1])); break;
      case SpvOpDecorate:
        if (count >= 4 && w[2] == SpvDecorationIndex && w[3] == 1) out.dual_source_output = true;
        break;
      case SpvOpTypeArray:
      case SpvOpTypeRuntimeArray: array_types[w[1]] = true; break;
      case SpvOpTypePointer:
        pointer_classes[w[1]] = w[2];
        pointer_targets[w[1]] = w[3];
        break;
      case SpvOpVariable: {
        const uint32_t storage = w[3];
        if (storage == SpvStorageClassUniformConstant || storage == SpvStorageClassUniform ||
            storage == SpvStorageClassStorageBuffer) {
          auto target = pointer_targets.find(w[1]);
          if (target != pointer_targets.end() && array_types.contains(target->second)) out.binding_array = true;
        }
        break;
      }
      default: break;
    }
    at += count;
  }
  return out;
}

}  // namespace hv::render
