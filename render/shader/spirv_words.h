#pragma once
// Reading a SPIR-V module's instructions: its capabilities, extensions and
// the decorations and variables the checks look at.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// Gives every entry point of the module the name `entry`: GLSL's entry is
// always main, the program's are named for their stage.
void rename_spirv_entry_points(std::vector<uint32_t>& words, std::string_view entry);

}  // namespace hv::render
