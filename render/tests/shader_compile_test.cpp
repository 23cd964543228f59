// GLSL texts to shader modules: the header, the error kinds and their texts,
// the line numbers of errors, the capability checks and the device's
// references.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/shader/shader_module.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::GpuTest;

// Takes GLSL texts through two steps: glsl_to_spirv gives one list of SPIR-V words per marked
// entry point, and create_shader_module makes modules of such words on a device. The plain tests
// stay with the first step and need no device, while the CompileGlsl tests use the fixture's
// device and mostly go through compile_glsl or compile_glsl_set, which do both steps. A failure
// comes back as a value with a kind, the shader's name and a message, from which shader_error_text
// builds the display text. The device's reference count, read before and after, shows whether a
// module or a failed attempt still holds the device.
constexpr const char* kFlat = R"(#version 450
layout(push_constant) uniform Push { vec4 color; } push;
#ifdef vs_main
void main() {
  vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) out vec4 out_color;
void main() { out_color = push.color; }
#endif
)";

// kFlat marks two entry points, so one text gives two word lists, in the order of the markers:
// vertex first, then fragment.
TEST(GlslToSpirv, HeaderWordsAndOneModulePerEntryPoint) {
  auto compiled = glsl_to_spirv("flat.glsl", kFlat);
  ASSERT_TRUE(compiled) << shader_error_text(compiled.error());
  ASSERT_EQ(compiled->size(), 2u);
  EXPECT_EQ((*compiled)[0].entry, "vs_main");
  EXPECT_EQ((*compiled)[0].stage, ShaderStage::Vertex);
  EXPECT_EQ((*compiled)[1].entry, "fs_main");
  EXPECT_EQ((*compiled)[1].stage, ShaderStage::Fragment);
  for (const auto& e : *compiled) {
    // A SPIR-V header is five words long. The size is asserted before the words are indexed, so a
    // shorter list ends the test instead of being read past its end.
    ASSERT_GE(e.words.size(), 5u);
    // The magic number that opens a SPIR-V module.
    EXPECT_EQ(e.words[0], 0x07230203u);
    // The version word keeps the major number in bits 16 to 23 and the minor in bits 8 to 15, so
    // 0x00010300 is SPIR-V 1.3.
    EXPECT_EQ(e.words[1], 0x00010300u);
  }
}

TEST(GlslToSpirv, EntryPointsComeFromTheMarkers) {
  // One string holds the rules of the scan: `#if defined(fs_solid)` counts like an #ifdef, also
  // with spaces around the #; the second vs_main adds no second entry; helper, which has no stage
  // prefix, is left out; and the entries keep the order in which they first appear.
  const auto entries = glsl_entry_points(
      "#ifdef vs_main\n#endif\n  #  if defined(fs_solid)\n#endif\n#ifdef fs_main\n#ifdef vs_main\n#ifdef helper\n"
      "#ifdef cs_cull\n");
  const std::vector<std::pair<std::string, ShaderStage>> want = {
      {"vs_main", ShaderStage::Vertex},
      {"fs_solid", ShaderStage::Fragment},
      {"fs_main", ShaderStage::Fragment},
      {"cs_cull", ShaderStage::Compute}};
  EXPECT_EQ(entries, want);
}

// A text that must fail. Only the start of the display text and a piece of the message are fixed,
// so the compiler's own wording around them is free to differ.
struct FailureCase {
  const char* what;
  std::string name, source;
  ShaderErrorKind kind;
  std::string text_start;     // of the display text
  std::string message_holds;  // somewhere in the message
};

TEST(GlslToSpirv, FailuresAndTheirTexts) {
  const std::string prelude = "#version 450\nconst int GRID_X = 16;\nconst int GRID_Y = 8;\n";
  const FailureCase cases[] = {
      {"a syntax error after a prelude counts the prelude's lines and the joining line feed", "mesh.glsl",
       prelude + "\n" + "#ifdef vs_main\nvoid main() { gl_Position = vec4(0) }\n#endif\n", ShaderErrorKind::Parse,
       "GLSL parse error in mesh.glsl:\n", "glsl:6:"},
      {"an error on the first line", "first.glsl", "#version 450\nvoid main() { undeclared = 1; }\n#ifdef vs_main\n#endif\n",
       ShaderErrorKind::Parse, "GLSL parse error in first.glsl:\n", "glsl:2:"},
      {"a double fails validation", "wide.glsl",
       "#version 450\n#ifdef vs_main\nlayout(push_constant) uniform P { double d; } p;\n"
       "void main() { gl_Position = vec4(float(p.d)); }\n#endif\n",
       ShaderErrorKind::Validation, "GLSL validation error in wide.glsl:\n", "64-bit floats"},
      {"the primitive index is refused", "prim.glsl",
       "#version 450\n#ifdef fs_main\nlayout(location=0) out vec4 c;\nvoid main() { c = vec4(gl_PrimitiveID); }\n#endif\n",
       ShaderErrorKind::Validation, "GLSL validation error in prim.glsl:\n", "primitive index"},
      {"per-sample shading is refused", "sample.glsl",
       "#version 450\n#ifdef fs_main\nlayout(location=0) out vec4 c;\nvoid main() { c = vec4(gl_SampleID); }\n#endif\n",
       ShaderErrorKind::Validation, "GLSL validation error in sample.glsl:\n", "per-sample shading"},
      {"arrays of bindings are refused", "array.glsl",
       "#version 450\n#ifdef fs_main\nlayout(set=0, binding=0) uniform texture2D t[4];\n"
       "layout(set=0, binding=1) uniform sampler s;\nlayout(location=0) out vec4 c;\n"
       "void main() { c = texture(sampler2D(t[1], s), vec2(0)); }\n#endif\n",
       ShaderErrorKind::Validation, "GLSL validation error in array.glsl:\n", "array of bindings"},
      {"cube arrays are refused", "cube.glsl",
       "#version 450\n#ifdef fs_main\nlayout(set=0, binding=0) uniform samplerCubeArray t;\nlayout(location=0) out vec4 c;\n"
       "void main() { c = texture(t, vec4(1)); }\n#endif\n",
       ShaderErrorKind::Validation, "GLSL validation error in cube.glsl:\n", "cube-array"},
      {"clip distances are refused", "clip.glsl",
       "#version 450\n#ifdef vs_main\nout float gl_ClipDistance[1];\nvoid main() { gl_ClipDistance[0] = 1.0; gl_Position = vec4(0); }\n#endif\n",
       ShaderErrorKind::Validation, "GLSL validation error in clip.glsl:\n", "clip distances"},
      {"a text that marks no entry point", "none.glsl", "#version 450\nvoid main() {}\n", ShaderErrorKind::Parse,
       "GLSL parse error in none.glsl:\n", "no entry point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = glsl_to_spirv(c.name, c.source);
    // An error may be read only from a result that holds no value, so this has to stop the test
    // before the lines below.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, c.kind);
    EXPECT_EQ(got.error().name, c.name);
    EXPECT_THAT(shader_error_text(got.error()), StartsWith(c.text_start));
    EXPECT_THAT(got.error().message, HasSubstr(c.message_holds));
    // The message itself speaks of "glsl:" and a line number. The shader's name is kept apart in
    // the error and is put in by the display text, so it must not stand in the message as well.
    EXPECT_THAT(got.error().message, ::testing::Not(HasSubstr(c.name)));
  }
}

TEST(GlslToSpirv, DisplayTextsOfEveryKind) {
  EXPECT_EQ(shader_error_text({ShaderErrorKind::Parse, "a.glsl", "m"}), "GLSL parse error in a.glsl:\nm");
  EXPECT_EQ(shader_error_text({ShaderErrorKind::Validation, "a.glsl", "m"}), "GLSL validation error in a.glsl:\nm");
  // Parse and validation errors put the message on a line of its own; this kind and the next keep
  // it on the same line.
  EXPECT_EQ(shader_error_text({ShaderErrorKind::SpirvOutput, "a.glsl", "m"}), "SPIR-V output failed for a.glsl: m");
  EXPECT_EQ(shader_error_text({ShaderErrorKind::ModuleRejected, "a.glsl", "m"}), "Vulkan rejected shader a.glsl: m");
  // Turned into a render error, the whole shader text stays behind one more prefix, so the name
  // and the message are not lost on the way up.
  EXPECT_EQ(render_error_text(shader_render_error({ShaderErrorKind::ModuleRejected, "a.glsl", "m"})),
            "Shader error: Vulkan rejected shader a.glsl: m");
}

TEST(GlslToSpirv, TheSameTextUnderTwoNamesGivesTheSameCode) {
  auto a = glsl_to_spirv("a.glsl", kFlat);
  auto b = glsl_to_spirv("b.glsl", kFlat);
  ASSERT_TRUE(a && b);
  // The name may serve for error texts only. If it were written into the SPIR-V, for example as
  // the name of a source file, the words would differ here.
  for (size_t i = 0; i < a->size(); ++i) EXPECT_EQ((*a)[i].words, (*b)[i].words);
}

using CompileGlsl = GpuTest;

TEST_F(CompileGlsl, ModulesAreNeverCachedAndReflectTheirInterface) {
  auto first = compile_glsl(device(), "flat.glsl", kFlat);
  auto second = compile_glsl(device(), "flat.glsl", kFlat);
  ASSERT_TRUE(first && second);
  ASSERT_NE(*first, *second);
  const ShaderEntryPoint* vs = (*first)->find("vs_main");
  const ShaderEntryPoint* fs = (*first)->find("fs_main");
  ASSERT_TRUE(vs && fs);
  // Both results are still alive at this point, so a shared Vulkan module would show as equal
  // handles.
  EXPECT_NE(vs->module, (*second)->find("vs_main")->module);
  EXPECT_FALSE(vs->push_constants.has_value());  // the vertex stage does not read them
  ASSERT_TRUE(fs->push_constants.has_value());
  // The block is one vec4, so the range is 16 bytes from offset 0, and it carries the fragment bit
  // alone.
  EXPECT_EQ(*fs->push_constants, (PushRange{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16}));
  ASSERT_EQ(fs->outputs.size(), 1u);
  EXPECT_EQ(fs->outputs[0].name, "out_color");
}

TEST_F(CompileGlsl, ATextWithoutAFragmentStageCompiles) {
  auto module = compile_glsl(device(), "depth.glsl",
                             "#version 450\n#ifdef vs_main\nvoid main() { gl_Position = vec4(0, 0, 0.5, 1); }\n#endif\n");
  ASSERT_TRUE(module) << shader_error_text(module.error());
  EXPECT_EQ((*module)->entries.size(), 1u);
  // An entry the text does not mark is answered with null, not with an error, so a caller can ask
  // whether there is a fragment stage.
  EXPECT_EQ((*module)->find("fs_main"), nullptr);
}

TEST_F(CompileGlsl, ModuleChecksRefuseWhatTheDeviceDoesNotAccept) {
  // A finished module holds one reference to the device, as the end of this test shows. A count
  // that is back at this value after a refusal therefore means that nothing made on the way was
  // kept.
  const long before = device().use_count();
  // textureGatherOffset with an offset known only at run time needs a
  // feature the renderer's device is not made with.
  auto gather = compile_glsl(device(), "gather.glsl", R"(#version 450
layout(set = 0, binding = 0) uniform sampler2D t;
layout(push_constant) uniform P { ivec2 offset; } p;
#ifdef fs_main
layout(location = 0) out vec4 c;
void main() { c = textureGatherOffset(t, vec2(0.5), p.offset); }
#endif
)");
  ASSERT_FALSE(gather.has_value());
  // This text is good GLSL and gets through the translation; the refusal comes from the module
  // step, which is why the text is that of ModuleRejected.
  EXPECT_EQ(shader_error_text(gather.error()), "Vulkan rejected shader gather.glsl: a validation error occurred");
  EXPECT_EQ(device().use_count(), before);

  // One good translation is the starting point for the spoiled cases; each of them changes its own
  // copy.
  auto words = glsl_to_spirv("flat.glsl", kFlat);
  ASSERT_TRUE(words);
  struct WordCase {
    const char* what;
    std::function<void(std::vector<uint32_t>&)> spoil;
  };
  // Four words are one less than the header needs. 0x03022307 is the magic number with its bytes
  // in reverse order, and 0x00010700 reads as SPIR-V 1.7.
  const WordCase spoiled[] = {
      {"four words", [](std::vector<uint32_t>& w) { w.resize(4); }},
      {"no magic number", [](std::vector<uint32_t>& w) { w[0] = 0x03022307; }},
      {"a SPIR-V version beyond the device's", [](std::vector<uint32_t>& w) { w[1] = 0x00010700; }},
  };
  for (const auto& c : spoiled) {
    SCOPED_TRACE(c.what);
    auto entries = *words;
    // The second entry is spoiled and the first stays good, so the count below also covers
    // whatever had been made for the first one.
    c.spoil(entries[1].words);
    auto made = create_shader_module(device(), "flat.glsl", entries);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), (ShaderCompileError{ShaderErrorKind::ModuleRejected, "flat.glsl",
                                                "a validation error occurred"}));
    EXPECT_EQ(device().use_count(), before);
  }
  // The body of main is never closed, so this text fails as GLSL. The count must be unmoved on
  // that path too.
  auto parse_failure = compile_glsl(device(), "bad.glsl", "#version 450\n#ifdef vs_main\nvoid main() {\n#endif\n");
  ASSERT_FALSE(parse_failure.has_value());
  EXPECT_EQ(device().use_count(), before);

  // The same words unspoiled are accepted, which shows that the refusals above came from the
  // spoiling. Two entry points together add one reference, and the reset gives it back.
  auto made = create_shader_module(device(), "flat.glsl", *words);
  ASSERT_TRUE(made);
  EXPECT_EQ(device().use_count(), before + 1);
  made->reset();
  EXPECT_EQ(device().use_count(), before);
}

// A set compiles side by side but answers as compiling one after another
// would: modules in the set's order, and the first failure in that order
// (also when a later shader, or a later entry point of the same text, fails
// too), with every module of a failed set released.
TEST_F(CompileGlsl, ASetKeepsItsOrderAndReportsItsFirstFailure) {
  const std::string depth = "#version 450\n#ifdef vs_main\nvoid main() { gl_Position = vec4(0); }\n#endif\n";
  const std::string both_entries_bad =
      "#version 450\n#ifdef vs_main\nvoid main() { a = 1; }\n#endif\n#ifdef fs_main\nvoid main() { b = 1; }\n#endif\n";
  const std::string fragment_bad = "#version 450\n#ifdef vs_main\nvoid main() { gl_Position = vec4(0); }\n#endif\n"
                                   "#ifdef fs_main\nvoid main() { b = 1; }\n#endif\n";
  const long before = device().use_count();
  const ShaderText good[] = {{"flat.glsl", kFlat}, {"depth.glsl", depth}};
  auto made = compile_glsl_set(device(), good);
  ASSERT_TRUE(made) << shader_error_text(made.error());
  ASSERT_EQ(made->size(), 2u);
  EXPECT_EQ((*made)[0]->entries.size(), 2u);
  EXPECT_EQ((*made)[1]->entries.size(), 1u);
  made->clear();
  EXPECT_EQ(device().use_count(), before);

  // The first text compiles and the other two fail. Whichever of them ends first, second.glsl has
  // to be the one reported, and the module made for flat.glsl must be gone.
  const ShaderText bad[] = {{"flat.glsl", kFlat}, {"second.glsl", both_entries_bad}, {"third.glsl", fragment_bad}};
  auto failed = compile_glsl_set(device(), bad);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().name, "second.glsl");
  EXPECT_THAT(failed.error().message, HasSubstr("glsl:3:"));
  EXPECT_EQ(device().use_count(), before);
  // An empty set is a success with an empty list, not an error.
  auto empty = compile_glsl_set(device(), {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace hv::render
