/*
 * Checks how a hardware description becomes a quality tier with its budgets, and how the chosen
 * result is reported as JSON. Most tests build a made-up machine, pass it through pick_quality
 * with an optional requested tier and an optional sample count, and compare the GpuInfo that comes
 * back. The expected tiers sit on both sides of each memory limit, so a changed comparison shows
 * up as one named case. The report test goes one step further: it publishes a GpuInfo with
 * set_gpu_info and reads it back through gpu_info and hardware_report, which share state that
 * outlives the test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "json/text/writer.h"
#include "render/gpu/hardware_report.h"
#include "render/gpu/quality.h"

namespace hv::render {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Takes fractions so that a case can sit just under a limit: 11.9 GiB stays below the 12 GiB that
// Ultra needs. The cast drops any part of a byte.
std::uint64_t gib(double n) { return static_cast<std::uint64_t>(n * static_cast<double>(kGiB)); }

// Leaving out kind or ram_gib gives a machine whose GPU or memory is unknown, which is not the
// same as zero; vram_gib is then ignored when there is no GPU. Available memory is set to half the
// total, and the processor count is fixed at 8.
HardwareInfo machine(std::optional<GpuKind> kind, double vram_gib, std::optional<double> ram_gib) {
  std::optional<SystemMemory> memory;
  if (ram_gib) memory = SystemMemory{gib(*ram_gib), gib(*ram_gib / 2)};
  std::optional<GpuSummary> gpu;
  if (kind) gpu = GpuSummary{"Test GPU", *kind, {1, 3, 0}, gib(vram_gib)};
  return hardware_info_from(memory, 8, gpu);
}

TEST(PickQuality, TiersFollowTheGpuAndTheMemory) {
  struct Case {
    const char* what;
    HardwareInfo hardware;
    std::optional<QualityTier> requested;
    QualityTier tier;
  };
  using K = GpuKind;
  using Q = QualityTier;
  // Two rules meet here. Discrete memory picks High from 8 GiB, Ultra from 12 and Medium from 4;
  // then system memory caps the automatic choice, below 16 GiB at Medium and below 8 at Low. So 16
  // GiB of video memory with 12 of RAM starts as Ultra and ends as Medium. Unknown memory applies
  // no cap, but an integrated GPU needs a known 16 GiB to reach Medium. A requested tier skips the
  // cap.
  const Case cases[] = {
      {"discrete 8 GiB, RAM 32", machine(K::Discrete, 8, 32), {}, Q::High},
      {"discrete 12 GiB", machine(K::Discrete, 12, 32), {}, Q::Ultra},
      {"discrete 11.9 GiB", machine(K::Discrete, 11.9, 32), {}, Q::High},
      {"discrete 4 GiB", machine(K::Discrete, 4, 32), {}, Q::Medium},
      {"discrete 3.9 GiB", machine(K::Discrete, 3.9, 32), {}, Q::Low},
      {"integrated, RAM 16", machine(K::Integrated, 1, 16), {}, Q::Medium},
      {"integrated, RAM 15.9", machine(K::Integrated, 1, 15.9), {}, Q::Low},
      {"integrated, memory unknown", machine(K::Integrated, 1, std::nullopt), {}, Q::Low},
      {"virtual", machine(K::Virtual, 16, 64), {}, Q::Low},
      {"software", machine(K::Cpu, 16, 64), {}, Q::Low},
      {"discrete 16 GiB, RAM 12: the memory cap", machine(K::Discrete, 16, 12), {}, Q::Medium},
      {"discrete 16 GiB, RAM 6", machine(K::Discrete, 16, 6), {}, Q::Low},
      {"discrete 16 GiB, RAM exactly 8: capped, not low", machine(K::Discrete, 16, 8), {}, Q::Medium},
      {"discrete 16 GiB, RAM exactly 16: no cap", machine(K::Discrete, 16, 16), {}, Q::Ultra},
      {"discrete 16 GiB, RAM 15.9: capped", machine(K::Discrete, 16, 15.9), {}, Q::Medium},
      {"discrete 16 GiB, RAM 7.9: low", machine(K::Discrete, 16, 7.9), {}, Q::Low},
      {"forced ultra with RAM 4: no cap", machine(K::Discrete, 2, 4), Q::Ultra, Q::Ultra},
      {"no GPU, memory unknown", machine(std::nullopt, 0, std::nullopt), {}, Q::High},
      {"no GPU, RAM 12", machine(std::nullopt, 0, 12), {}, Q::Medium},
  };
  for (const Case& c : cases) {
    const GpuInfo info = pick_quality(c.hardware, c.requested, std::nullopt);
    EXPECT_EQ(info.tier, c.tier) << c.what;
    EXPECT_EQ(info.forced, c.requested.has_value()) << c.what;
    EXPECT_EQ(info.hardware, c.hardware) << c.what;
  }
}

TEST(PickQuality, BudgetsComeFromTheTiersRow) {
  const GpuInfo low = pick_quality(machine(GpuKind::Discrete, 16, 6), std::nullopt, std::nullopt);
  EXPECT_EQ(low.msaa, 1u);
  EXPECT_EQ(low.shadow_size, 1024u);
  EXPECT_EQ(low.texture_limit, 1024u);
  EXPECT_EQ(low.uploads_per_frame, 16u << 20);
  EXPECT_EQ(low.view_scale, 0.5f);

  // An explicit sample count replaces the row's msaa and nothing else: Low would give 1, yet 8
  // comes back while the texture and upload limits stay Low's.
  const GpuInfo eight = pick_quality(machine(GpuKind::Discrete, 16, 64), QualityTier::Low, 8);
  EXPECT_EQ(eight.msaa, 8u);
  EXPECT_EQ(eight.texture_limit, 1024u);
  EXPECT_EQ(eight.uploads_per_frame, 16u << 20);

  // The override holds under the automatic memory cap too; the rest is the
  // capped tier's row.
  struct Capped {
    double ram_gib;
    QualityTier tier;
    std::uint32_t shadow, texture;
    std::uint64_t upload_mib;
    float view;
  };
  for (const Capped& c : {Capped{6, QualityTier::Low, 1024, 1024, 16, 0.5f},
                          Capped{12, QualityTier::Medium, 2048, 2048, 32, 0.75f}}) {
    // No tier is requested, so forced must stay false even though a sample count was given. The
    // shift by 20 turns bytes into MiB to match the table.
    const GpuInfo g = pick_quality(machine(GpuKind::Discrete, 16, c.ram_gib), std::nullopt, 8);
    EXPECT_EQ((std::tuple(g.tier, g.forced, g.msaa, g.shadow_size, g.texture_limit, g.uploads_per_frame >> 20,
                          g.view_scale)),
              (std::tuple(c.tier, false, 8u, c.shadow, c.texture, c.upload_mib, c.view)))
        << "RAM " << c.ram_gib;
  }

  struct Row {
    QualityTier tier;
    std::uint32_t msaa, shadow, texture;
    std::uint64_t upload_mib;
    float view;
  };
  const Row rows[] = {{QualityTier::Medium, 2, 2048, 2048, 32, 0.75f},
                      {QualityTier::High, 4, 2048, 4096, 64, 1.0f},
                      {QualityTier::Ultra, 4, 2048, 8192, 128, 1.0f}};
  for (const Row& r : rows) {
    // With no GPU and ample memory the automatic choice would be High, so the Medium and Ultra
    // rows can only come from the request.
    const GpuInfo g = pick_quality(machine(std::nullopt, 0, 64), r.tier, std::nullopt);
    EXPECT_EQ((std::tuple(g.msaa, g.shadow_size, g.texture_limit, g.uploads_per_frame >> 20, g.view_scale)),
              (std::tuple(r.msaa, r.shadow, r.texture, r.upload_mib, r.view)))
        << quality_tier_name(r.tier);
  }
}

TEST(HardwareInfo, ZeroProcessorsCountAsFourAndAZeroTotalAsUnknown) {
  EXPECT_EQ(hardware_info_from(SystemMemory{gib(8), gib(2)}, 0, std::nullopt).processors, 4u);
  EXPECT_FALSE(hardware_info_from(SystemMemory{0, 0}, 2, std::nullopt).ram_known);
  // This reads the machine the test runs on, so only relations that hold on a working host are
  // checked, not exact figures.
  const HardwareInfo here = gather_hardware_info(std::nullopt);
  EXPECT_TRUE(here.ram_known);
  EXPECT_GT(here.ram_total, 0u);
  EXPECT_LE(here.ram_available, here.ram_total);
  EXPECT_GE(here.processors, 1u);
}

TEST(QualityTier, NamesReadBack) {
  for (QualityTier t : {QualityTier::Low, QualityTier::Medium, QualityTier::High, QualityTier::Ultra})
    EXPECT_EQ(quality_tier_from_name(quality_tier_name(t)), t);
  EXPECT_EQ(quality_tier_name(QualityTier::Medium), "medium");
  EXPECT_EQ(quality_tier_from_name("Ultra"), std::nullopt);
}

// The first two expectations need a process in which nothing has called set_gpu_info yet. A test
// that publishes a description earlier in the same process would make them fail.
TEST(HardwareReport, IsNullUntilADescriptionIsPublished) {
  EXPECT_FALSE(gpu_info().has_value());
  EXPECT_TRUE(hardware_report().is_null());

  // Figures are rounded for display only, after the tier is chosen: 7.96 GiB of video memory
  // prints as 8.0 yet misses the 8 GiB limit for High, and 15.96 GiB of RAM prints as 16.0 yet
  // falls under the memory cap.
  GpuInfo info = pick_quality(
      hardware_info_from(SystemMemory{gib(15.96), gib(3.04)}, 12, GpuSummary{"Test GPU", GpuKind::Discrete, {}, gib(7.96)}),
      std::nullopt, std::nullopt);
  set_gpu_info(info);
  EXPECT_EQ(gpu_info(), info);
  EXPECT_EQ(json::to_text(hardware_report()),
            "{\"budgets\":{\"msaa\":2,\"shadow_size\":2048,\"texture_max\":2048,\"upload_mb_per_frame\":32,"
            "\"view_scale\":0.75},\"cores\":12,\"gpu\":\"Test GPU\",\"gpu_kind\":\"Discrete GPU\","
            "\"ram_free_gb\":3.0,\"ram_gb\":16.0,\"tier\":\"medium\",\"tier_forced\":false,\"vram_gb\":8.0}");

  // The fields are changed directly, without another pick_quality, so the tier and the remaining
  // budgets stay those of the first description. Unknown hardware and a NaN scale must both appear
  // as null, since JSON has no NaN.
  info.hardware = hardware_info_from(std::nullopt, 2, std::nullopt);
  info.view_scale = std::numeric_limits<float>::quiet_NaN();
  info.forced = true;
  set_gpu_info(info);
  EXPECT_EQ(json::to_text(hardware_report()),
            "{\"budgets\":{\"msaa\":2,\"shadow_size\":2048,\"texture_max\":2048,\"upload_mb_per_frame\":32,"
            "\"view_scale\":null},\"cores\":2,\"gpu\":null,\"gpu_kind\":null,"
            "\"ram_free_gb\":null,\"ram_gb\":null,\"tier\":\"medium\",\"tier_forced\":true,\"vram_gb\":null}");
  EXPECT_EQ(gpu_kind_name(GpuKind::Cpu), "Software (CPU)");
}

}  // namespace
}  // namespace hv::render
