// Translations started ahead: each serves the one compile of the same name
// and text, gives what translating then would have given, and never leaves
// a caller waiting on a pool whose threads are all waiting themselves.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <vector>

#include "platform/threads/pool.h"
#include "render/shader/translate_ahead.h"

namespace hv::render {
namespace {

// Starts translations with translate_ahead and fetches them with take_translation, then compares
// them with what glsl_to_spirv gives directly. What was started is kept in state that the whole
// process shares, found by name and text together, so the tests use shader names of their own. A
// result can be taken once, and drop_translations throws away what has not been taken. The last
// test fills the shared thread pool on purpose, to show that taking a translation does not depend
// on a free worker.
constexpr const char* kAheadFlat = R"(#version 450
#ifdef vs_main
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#ifdef fs_main
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(1.0); }
#endif
)";

// Collects the words alone, one list per entry point, so that two translations can be compared
// with one ==. The translation must hold a value; the caller asserts that first.
std::vector<std::vector<uint32_t>> words_of(const Translation& t) {
  std::vector<std::vector<uint32_t>> out;
  for (const SpirvEntry& e : *t) out.push_back(e.words);
  return out;
}

TEST(TranslateAhead, ATranslationServesOneCompileOfTheSameNameAndText) {
  EXPECT_FALSE(take_translation("ahead-none.glsl", kAheadFlat)) << "nothing was started";
  const ShaderText text{"ahead-flat.glsl", kAheadFlat};
  translate_ahead(std::span(&text, 1));
  // The two misses come before the take that succeeds, so they also show that asking in vain
  // leaves the stored translation where it is.
  EXPECT_FALSE(take_translation("ahead-flat.glsl", std::string(kAheadFlat) + "\n")) << "another text";
  EXPECT_FALSE(take_translation("ahead-other.glsl", kAheadFlat)) << "another name";
  std::optional<Translation> taken = take_translation("ahead-flat.glsl", kAheadFlat);
  ASSERT_TRUE(taken);
  // There are two questions here: the optional tells whether a translation had been started, and
  // the result inside it whether the translation succeeded.
  ASSERT_TRUE(*taken) << shader_error_text(taken->error());
  const Translation direct = glsl_to_spirv("ahead-flat.glsl", kAheadFlat);
  ASSERT_TRUE(direct);
  EXPECT_EQ(words_of(*taken), words_of(direct));
  EXPECT_FALSE(take_translation("ahead-flat.glsl", kAheadFlat)) << "a translation serves one compile";
}

TEST(TranslateAhead, AFailedTranslationGivesTheErrorTranslatingWouldHaveGiven) {
  const std::string broken = "#version 450\n#ifdef vs_main\nvoid main() { gl_Position = nope; }\n#endif\n";
  const ShaderText text{"ahead-broken.glsl", broken};
  translate_ahead(std::span(&text, 1));
  std::optional<Translation> taken = take_translation("ahead-broken.glsl", broken);
  // A failure is handed out like a success: the optional is filled, and what it holds is the
  // error.
  ASSERT_TRUE(taken);
  ASSERT_FALSE(*taken);
  const Translation direct = glsl_to_spirv("ahead-broken.glsl", broken);
  ASSERT_FALSE(direct);
  EXPECT_EQ(shader_error_text(taken->error()), shader_error_text(direct.error()));
}

TEST(TranslateAhead, DroppedTranslationsServeNoCompile) {
  std::vector<std::string> sources;
  // The number at the end makes eight different texts under one name, so eight translations are
  // started.
  for (int i = 0; i < 8; ++i) sources.push_back(std::string(kAheadFlat) + "// dropped " + std::to_string(i) + "\n");
  std::vector<ShaderText> texts;
  for (const std::string& source : sources) texts.push_back({"ahead-dropped.glsl", source});
  translate_ahead(texts);
  // The drop follows at once, when some of the eight may still be queued or running. Those must
  // not turn up later either.
  drop_translations();
  for (const std::string& source : sources) EXPECT_FALSE(take_translation("ahead-dropped.glsl", source));
}

TEST(TranslateAhead, CallersOnEveryPoolThreadTranslateWhatNoWorkerHasBegun) {
  // Every worker is taken by a job that needs a translation queued behind
  // it; were the jobs to wait for the workers, none would ever end.
  const int workers = global_pool().threads();
  std::vector<std::string> sources;
  for (int i = 0; i < workers; ++i) sources.push_back(std::string(kAheadFlat) + "// " + std::to_string(i) + "\n");
  // all_busy opens when a job sits on each worker, started holds the jobs back until the
  // translations are queued, and finished keeps this function, whose locals the jobs use by
  // reference, from returning before they are done.
  std::latch all_busy(workers), started(1), finished(workers);
  std::atomic<int> translated{0};
  for (int i = 0; i < workers; ++i) {
    global_pool().spawn([&, i] {
      all_busy.count_down();
      started.wait();
      // At this point the workers are all inside these jobs, so the translation has to be done by
      // the thread that asks for it.
      std::optional<Translation> taken = take_translation("ahead-busy.glsl", sources[size_t(i)]);
      if (taken && *taken) ++translated;
      finished.count_down();
    });
  }
  all_busy.wait();
  // Queued only after all_busy has opened; any earlier, a free worker could have begun one and the
  // test would show less.
  std::vector<ShaderText> texts;
  for (const std::string& source : sources) texts.push_back({"ahead-busy.glsl", source});
  translate_ahead(texts);
  started.count_down();
  finished.wait();
  EXPECT_EQ(translated.load(), workers);
}

}  // namespace
}  // namespace hv::render
