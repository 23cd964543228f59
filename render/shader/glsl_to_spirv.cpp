/*
 * Compiles one GLSL text that holds several stages into one checked SPIR-V module per entry point.
 * The text is scanned for the macros that guard its stages, then compiled once per name found with
 * just that name defined, in parallel on the worker pool. Each module has its entry point renamed
 * from main to the macro's name and is then validated and held against the renderer's limits. The
 * modules come back in the order the names first appear, and one failed entry fails the whole
 * call.
 */
#include "render/shader/glsl_to_spirv.h"

#include <shaderc/shaderc.h>

#include <cstring>
#include <memory>
#include <optional>
#include <cctype>
#include <spirv-tools/libspirv.hpp>
#include <spirv_cross/spirv.h>

#include "platform/threads/pool.h"
#include "render/shader/spirv_words.h"

namespace hv::render {

namespace {

// Capabilities a shader of the program may not use: the renderer's device
// and its conventions stay within the rest.
const char* refused_capability(uint32_t capability) {
  switch (capability) {
    case SpvCapabilityFloat64: return "64-bit floats";
    case SpvCapabilityInt64:
    case SpvCapabilityInt64Atomics: return "64-bit integers";
    case SpvCapabilityInt16: return "16-bit integers";
    case SpvCapabilityInt8: return "8-bit integers";
    case SpvCapabilityFloat16:
    case SpvCapabilityFloat16Buffer: return "16-bit floats";
    case SpvCapabilityStorageBuffer16BitAccess:
    case SpvCapabilityUniformAndStorageBuffer16BitAccess:
    case SpvCapabilityStoragePushConstant16:
    case SpvCapabilityStorageInputOutput16: return "16-bit values in memory";
    case SpvCapabilityImageCubeArray:
    case SpvCapabilitySampledCubeArray: return "cube-array textures";
    case SpvCapabilitySampleRateShading: return "per-sample shading";
    // A fragment shader that reads gl_PrimitiveID declares the Geometry capability, hence the
    // wording.
    case SpvCapabilityGeometry: return "the primitive index";
    case SpvCapabilityClipDistance: return "clip distances";
    case SpvCapabilityCullDistance: return "cull distances";
    case SpvCapabilityMultiView: return "multiview";
    case SpvCapabilityTessellation: return "tessellation";
    // Null means allowed, so a capability not listed above passes.
    default: return nullptr;
  }
}

// Takes the form of the GLSL compiler's own messages; the closing newline lets several be joined.
std::string validation_message(const std::string& text) { return "glsl: error: " + text + "\n"; }

// Runs the validator first and reads the declarations only from words that passed it. The first
// refused feature ends the check, so a shader with two of them reports one at a time.
std::expected<void, std::string> check_spirv(const std::vector<uint32_t>& words) {
  std::string messages;
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
  // The consumer may also be called for a module that passes; what it gathered is then dropped.
  tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
    messages += validation_message(message);
  });
  if (!tools.Validate(words)) return std::unexpected(messages.empty() ? validation_message("invalid SPIR-V") : messages);
  const SpirvDeclarations declared = read_spirv_declarations(words);
  for (uint32_t capability : declared.capabilities) {
    if (const char* what = refused_capability(capability))
      return std::unexpected(validation_message(std::string("the shader uses ") + what + " (SPIR-V capability " +
                                                std::to_string(capability) + "), which the renderer does not allow"));
  }
  if (declared.dual_source_output)
    return std::unexpected(validation_message("the shader uses dual-source blending, which the renderer does not allow"));
  if (declared.binding_array)
    return std::unexpected(validation_message("the shader declares an array of bindings, which the renderer does not allow"));
  return {};
}

shaderc_shader_kind shader_kind(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex: return shaderc_vertex_shader;
    case ShaderStage::Fragment: return shaderc_fragment_shader;
    case ShaderStage::Compute: return shaderc_compute_shader;
  }
  return shaderc_vertex_shader;
}

// The shaderc handles are pointers to opaque structs, so unique_ptr needs these deleters to give
// each back through its own release call.
struct CompilerDeleter {
  void operator()(shaderc_compiler_t c) const { shaderc_compiler_release(c); }
};
struct OptionsDeleter {
  void operator()(shaderc_compile_options_t o) const { shaderc_compile_options_release(o); }
};
struct ResultDeleter {
  void operator()(shaderc_compilation_result_t r) const { shaderc_result_release(r); }
};

}  // namespace

// Reads the text line by line without running a preprocessor. "#ifdef vs_main", "#if
// defined(vs_main)" and "# if defined vs_main" each yield vs_main as a vertex stage, while "#ifdef
// USE_FOG" is passed over for its prefix. Of a condition with several names only the first is
// read.
std::vector<std::pair<std::string, ShaderStage>> glsl_entry_points(std::string_view source) {
  std::vector<std::pair<std::string, ShaderStage>> entries;
  auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    // Moved on before any `continue` below, so a skipped line cannot be read twice; a last line
    // without a newline puts it past the end and stops the loop.
    start = end + 1;
    size_t i = 0;
    auto skip_space = [&] {
      while (i < line.size() && is_space(line[i])) ++i;
    };
    // Moves `i` only on a match, so a failed try leaves the place for the next word.
    auto take = [&](std::string_view word) {
      if (line.substr(i, word.size()) != word) return false;
      i += word.size();
      return true;
    };
    skip_space();
    if (!take("#")) continue;
    skip_space();
    // Tried before "if", which is a prefix of it. "#ifndef" fails both ways, as what follows its
    // "if" is not "defined".
    if (take("ifdef")) {
      if (i >= line.size() || !is_space(line[i])) continue;
    } else if (take("if")) {
      skip_space();
      if (!take("defined")) continue;
      skip_space();
      // The result is ignored because the parenthesis is optional.
      take("(");
    } else {
      continue;
    }
    skip_space();
    // The name ends at the first character that is no letter, digit or underscore, which leaves
    // out a closing parenthesis or a carriage return.
    const size_t name_start = i;
    while (i < line.size() && is_word(line[i])) ++i;
    const std::string name(line.substr(name_start, i - name_start));
    ShaderStage stage;
    if (name.starts_with("vs_")) stage = ShaderStage::Vertex;
    else if (name.starts_with("fs_")) stage = ShaderStage::Fragment;
    else if (name.starts_with("cs_")) stage = ShaderStage::Compute;
    else continue;
    // A bare prefix such as "vs_" names nothing.
    if (name.size() == 3) continue;
    bool seen = false;
    // One name may guard several blocks, say its inputs and its main(); it is still compiled once.
    for (const auto& e : entries) seen = seen || e.first == name;
    if (!seen) entries.emplace_back(name, stage);
  }
  return entries;
}

std::expected<std::vector<SpirvEntry>, ShaderCompileError> glsl_to_spirv(std::string_view name,
                                                                         std::string_view source) {
  // Returns a bare unexpected, which converts to the result of the whole call as well as to that
  // of a single entry.
  auto fail = [&](ShaderErrorKind kind, std::string message) {
    return std::unexpected(ShaderCompileError{kind, std::string(name), std::move(message)});
  };
  const auto entries = glsl_entry_points(source);
  if (entries.empty())
    return fail(ShaderErrorKind::Parse,
                "glsl: error: the text marks no entry point; put each stage's main() inside #ifdef vs_main, "
                "#ifdef fs_main or the like\n");
  // One compiler for the process: while it lives, glslang keeps its tables
  // of built-in names, which cost more to build than most shaders do to
  // compile. It may be used from several threads at once; it caches no shader.
  static const std::unique_ptr<std::remove_pointer_t<shaderc_compiler_t>, CompilerDeleter> compiler(
      shaderc_compiler_initialize());
  // The static is set once, so a failed start fails later calls too.
  if (!compiler) return fail(ShaderErrorKind::SpirvOutput, "the GLSL compiler could not start");
  const std::string text(source);
  // Each entry point is a compilation of its own; they run side by side on
  // the worker pool, and the first failure in the text's order is reported.
  using Compiled = std::expected<SpirvEntry, ShaderCompileError>;
  // One slot per entry: workers write to different elements and need no lock.
  std::vector<std::optional<Compiled>> results(entries.size());
  const auto compile_entry = [&](const std::string& entry, ShaderStage stage) -> Compiled {
    std::unique_ptr<std::remove_pointer_t<shaderc_compile_options_t>, OptionsDeleter> options(
        shaderc_compile_options_initialize());
    shaderc_compile_options_set_source_language(options.get(), shaderc_source_language_glsl);
    // Must agree with the environment check_spirv validates against; Vulkan 1.1 takes SPIR-V up to
    // 1.3.
    shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
    shaderc_compile_options_set_target_spirv(options.get(), shaderc_spirv_version_1_3);
    shaderc_compile_options_set_optimization_level(options.get(), shaderc_optimization_level_zero);
    // Opens this entry's blocks and leaves the other stages' closed, so the compiler sees a single
    // main(). This is also why the options are made anew for each entry.
    shaderc_compile_options_add_macro_definition(options.get(), entry.data(), entry.size(), "1", 1);
    // The input is called "glsl" so that positions read glsl:<line> whatever the shader's name.
    std::unique_ptr<std::remove_pointer_t<shaderc_compilation_result_t>, ResultDeleter> result(
        shaderc_compile_into_spv(compiler.get(), text.data(), text.size(), shader_kind(stage), "glsl", "main",
                                 options.get()));
    const auto status = shaderc_result_get_compilation_status(result.get());
    // Errors in the GLSL keep the compiler's text as it is; other failures are trimmed and get a
    // message of their own if none is left.
    if (status == shaderc_compilation_status_compilation_error)
      return fail(ShaderErrorKind::Parse, shaderc_result_get_error_message(result.get()));
    if (status != shaderc_compilation_status_success) {
      std::string message = shaderc_result_get_error_message(result.get());
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      if (message.empty()) message = "the GLSL compiler failed with status " + std::to_string(status);
      return fail(ShaderErrorKind::SpirvOutput, message);
    }
    const size_t bytes = shaderc_result_get_length(result.get());
    const char* data = shaderc_result_get_bytes(result.get());
    // SPIR-V is a stream of 32-bit words but arrives as chars, so it is copied into word storage:
    // 4096 bytes become 1024 words.
    SpirvEntry compiled{entry, stage, std::vector<uint32_t>(bytes / 4)};
    std::memcpy(compiled.words.data(), data, bytes / 4 * 4);
    // Done before the check, so the words that are validated are the ones returned.
    rename_spirv_entry_points(compiled.words, entry);
    if (auto checked = check_spirv(compiled.words); !checked) return fail(ShaderErrorKind::Validation, checked.error());
    return compiled;
  };
  global_pool().parallel_for(entries.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) results[i] = compile_entry(entries[i].first, entries[i].second);
  });
  std::vector<SpirvEntry> out;
  // Walks the slots in the text's order, whichever worker finished first, and so reports the same
  // failure on each run.
  for (std::optional<Compiled>& r : results) {
    if (!*r) return std::unexpected(std::move(r->error()));
    out.push_back(std::move(**r));
  }
  return out;
}

}  // namespace hv::render
