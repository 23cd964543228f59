/*
 * Turns a failed compilation into one text for a reader: the kind of error picks the wording, and
 * parse and validation messages start on a line of their own.
 */
#include "render/shader/shader_error.h"

namespace hv::render {

std::string shader_error_text(const ShaderCompileError& error) {
  switch (error.kind) {
    case ShaderErrorKind::Parse: return "GLSL parse error in " + error.name + ":\n" + error.message;
    case ShaderErrorKind::Validation: return "GLSL validation error in " + error.name + ":\n" + error.message;
    case ShaderErrorKind::SpirvOutput: return "SPIR-V output failed for " + error.name + ": " + error.message;
    case ShaderErrorKind::ModuleRejected: return "Vulkan rejected shader " + error.name + ": " + error.message;
  }
  return error.message;
}

}  // namespace hv::render
