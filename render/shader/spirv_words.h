#pragma once
// Reading a SPIR-V module's instructions: its capabilities, extensions and
// the decorations and variables the checks look at.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hv::render {

inline constexpr uint32_t kSpirvMagic = 0x07230203u;

struct SpirvDeclarations {
  std::vector<uint32_t> capabilities;
  std::vector<std::string> extensions;
  bool dual_source_output = false;  // a fragment output decorated with index 1
  bool binding_array = false;       // a descriptor declared as an array
};

// Assumes the header is there (five words); stops at a malformed instruction.
SpirvDeclarations read_spirv_declarations(std::span<const uint32_t> words);

}  // namespace hv::render
