#include "render/shader/translate_ahead.h"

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
  std::shared_ptr<ClaimedJob<Translation>> job;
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
    ahead->job = ClaimedJob<Translation>::spawn(
        global_pool(), [name = ahead->name, source = ahead->source] { return glsl_to_spirv(name, source); });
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
  return ahead->job->take();
}

void drop_translations() {
  std::vector<std::shared_ptr<Ahead>> left;
  {
    AheadList& list = ahead_list();
    std::lock_guard guard(list.lock);
    left.swap(list.started);
  }
  for (const std::shared_ptr<Ahead>& ahead : left) ahead->job->drop();
}

}  // namespace hv::render
