#include "render/shader/translate_ahead.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads/pool.h"

namespace hv::render {

namespace {

struct Ahead {
  std::string name, source;
  // Whoever sets it first, the worker or the compile that needs the words, translates.
  std::atomic<bool> claimed{false};
  std::promise<Translation> done;
  std::future<Translation> result = done.get_future();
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
    {
      std::lock_guard guard(list.lock);
      list.started.push_back(ahead);
    }
    global_pool().spawn([ahead] {
      if (ahead->claimed.exchange(true)) return;
      ahead->done.set_value(glsl_to_spirv(ahead->name, ahead->source));
    });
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
  if (!ahead->claimed.exchange(true)) return glsl_to_spirv(ahead->name, ahead->source);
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
    if (ahead->claimed.exchange(true)) ahead->result.wait();
  }
}

}  // namespace hv::render
