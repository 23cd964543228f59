/*
 * Keeps a shared list of translations waiting or under way, guarded by a lock that is held for
 * list access and not for translating. Starting one adds it, a compile removes the one it takes,
 * and the final drop empties the list.
 */
#include "render/shader/translate_ahead.h"

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads/claimed_job.h"

namespace hv::render {

namespace {

// A translation started ahead: a worker or the compile that needs its
// words, whichever claims it first, makes it.
struct Ahead {
  std::string name, source;
  std::shared_ptr<ClaimedJob> job;
  std::future<Translation> result;
};

struct AheadList {
  std::mutex lock;
  std::vector<std::shared_ptr<Ahead>> started;
};

AheadList& ahead_list() {
  static AheadList list;
  return list;
}

}  // namespace

void translate_ahead(std::span<const ShaderText> shaders) {
  AheadList& list = ahead_list();
  for (const ShaderText& shader : shaders) {
    auto ahead = std::make_shared<Ahead>();
    ahead->name = std::string(shader.name);
    ahead->source = shader.source;
    auto done = std::make_shared<std::promise<Translation>>();
    ahead->result = done->get_future();
    // The job holds its own copies and a share of the promise, so it can finish after the caller's
    // texts and the list entry are gone.
    ahead->job = ClaimedJob::spawn(global_pool(), [done, name = ahead->name, source = ahead->source] {
      done->set_value(glsl_to_spirv(name, source));
    });
    std::lock_guard guard(list.lock);
    list.started.push_back(std::move(ahead));
  }
}

std::optional<Translation> take_translation(std::string_view name, std::string_view source) {
  std::shared_ptr<Ahead> ahead;
  {
    AheadList& list = ahead_list();
    std::lock_guard guard(list.lock);
    for (auto it = list.started.begin(); it != list.started.end(); ++it) {
      if ((*it)->name == name && (*it)->source == source) {
        ahead = std::move(*it);
        list.started.erase(it);
        break;
      }
    }
  }
  if (!ahead) return std::nullopt;
  // Must come before get(), which would otherwise wait for a worker to begin.
  ahead->job->run_here();
  return ahead->result.get();
}

void drop_translations() {
  std::vector<std::shared_ptr<Ahead>> left;
  {
    AheadList& list = ahead_list();
    std::lock_guard guard(list.lock);
    left.swap(list.started);
  }
  for (const std::shared_ptr<Ahead>& ahead : left) {
    // A claim won here means the job will not run; one lost means it was claimed elsewhere, and
    // its result is awaited.
    if (!ahead->job->claim()) ahead->result.wait();
  }
}

}  // namespace hv::render
