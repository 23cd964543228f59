/*
 * Walks a module's instructions one at a time, from the end of the five-word header on, each
 * telling its own length. One walk gathers what the device checks need; the other builds a copy of
 * the words with renamed entry points and puts it in place at the end.
 */
#include "render/shader/spirv_words.h"

#include <cstring>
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
    // 0x00020011 is a capability two words long: length in the upper half, opcode in the lower.
    const uint32_t count = words[at] >> 16, op = words[at] & 0xFFFFu;
    // A count of 0 would never advance, and one past the end would read outside the words.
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
          // One pass is enough, as SPIR-V declares array and pointer types before the variables
          // that use them.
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

void rename_spirv_entry_points(std::vector<uint32_t>& words, std::string_view entry) {
  std::vector<uint32_t> out(words.begin(), words.begin() + std::min<size_t>(5, words.size()));
  size_t at = 5;
  while (at < words.size()) {
    const uint32_t count = words[at] >> 16, op = words[at] & 0xFFFFu;
    if (count == 0 || at + count > words.size()) {
      out.insert(out.end(), words.begin() + at, words.end());
      break;
    }
    if (op != SpvOpEntryPoint || count < 4) {
      out.insert(out.end(), words.begin() + at, words.begin() + at + count);
      at += count;
      continue;
    }
    // Execution model, function, name (zero-terminated, padded to words), interface ids.
    const auto* name = reinterpret_cast<const char*>(&words[at + 3]);
    // The name main fills one word and its zero starts another, so 4 / 4 + 1 gives 2.
    const size_t name_words = std::string_view(name, (count - 3) * 4).find('\0') / 4 + 1;
    // Room for the zero too: 7 characters take 2 words, 8 take 3.
    std::vector<uint32_t> literal((entry.size() + 4) / 4, 0);
    std::memcpy(literal.data(), entry.data(), entry.size());
    // An instruction of 7 words, named main and with two interface ids, becomes 8 when the new
    // name takes 3: 3 + 3 + 2.
    const uint32_t new_count = static_cast<uint32_t>(3 + literal.size() + (count - 3 - name_words));
    out.push_back((new_count << 16) | SpvOpEntryPoint);
    out.push_back(words[at + 1]);
    out.push_back(words[at + 2]);
    out.insert(out.end(), literal.begin(), literal.end());
    out.insert(out.end(), words.begin() + at + 3 + name_words, words.begin() + at + count);
    at += count;
  }
  words = std::move(out);
}

}  // namespace hv::render
