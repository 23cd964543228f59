#pragma once
// The failure of one shader compilation: which step refused it, the shader's
// name and that step's message.

#include <cstdint>
#include <string>

namespace hv::render {

enum class ShaderErrorKind : uint8_t { Parse = 0, Validation = 1, SpirvOutput = 2, ModuleRejected = 3 };

struct ShaderCompileError {
  ShaderErrorKind kind = ShaderErrorKind::Parse;
  std::string name;
  std::string message;

  bool operator==(const ShaderCompileError&) const = default;
};

std::string shader_error_text(const ShaderCompileError& error);

}  // namespace hv::render
