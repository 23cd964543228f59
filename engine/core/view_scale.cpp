/*
 * Holds one process-wide scale behind a flag, so readers get nothing until the first publish.
 */
#include "engine/core/view_scale.h"

#include <atomic>

namespace hv::engine {

namespace {

std::atomic<bool> g_view_scale_set{false};
std::atomic<float> g_view_scale{1.0f};

}  // namespace

void publish_view_scale(float scale) {
  g_view_scale.store(scale, std::memory_order_relaxed);
  // Stored last with release order, so a reader that sees the flag also sees a published scale.
  g_view_scale_set.store(true, std::memory_order_release);
}

std::optional<float> published_view_scale() {
  if (!g_view_scale_set.load(std::memory_order_acquire)) return std::nullopt;
  return g_view_scale.load(std::memory_order_relaxed);
}

}  // namespace hv::engine
