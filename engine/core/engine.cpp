/*
 * Builds, moves and destroys the Engine, and keeps its mesh list, error list and terrain messages
 * in order. A mesh id is a position in mesh_shapes, while the renderer learns of changes through
 * the mesh_uploads queue, so a mesh operation has to keep the two in step. The separately held
 * parts sit in one heap block to which the Engine's references are bound for life.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <utility>

#include "audio/engine/audio_engine.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/mesh/builtin_meshes.h"
#include "engine/net/net_session.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_build.h"
#include "platform/os/output.h"
#include "platform/text/quote.h"

namespace hv::engine {

// In the order the Engine held them, so that they are dropped in the same
// order among themselves.
struct Engine::Parts {
  Terrain terrain;
  audio::AudioEngine audio = audio::AudioEngine::silent("no window");
  std::vector<audio::SoundAttachment> sound_attachments;
  AnimState anim;
  MotionState motion;
  ModelPlayback playback;
  NetSession net;
};

EngineFields::EngineFields() : asset_names(builtin_mesh_kinds()) {}

Engine::Engine() : Engine(EngineFields(), std::make_unique<Parts>()) {
  // Only the collision copies are kept; the renderer builds its own meshes.
  const std::vector<Mesh> meshes = builtin_meshes();
  mesh_shapes.reserve(meshes.size());
  for (const Mesh& mesh : meshes) mesh_shapes.push_back(build_mesh_shape(mesh));
}

// Only the fields and the contents of the parts move. The source keeps its own Parts block, so its
// references stay valid.
Engine::Engine(Engine&& other) noexcept
    : Engine(std::move(other), std::make_unique<Parts>(std::move(*other.parts_))) {}

// The references bind to *parts_, so the class must declare parts_ before them: members are
// initialised in declaration order, not in the order of this list.
Engine::Engine(EngineFields&& fields, std::unique_ptr<Parts> parts)
    : EngineFields(std::move(fields)),
      parts_(std::move(parts)),
      terrain(parts_->terrain),
      audio(parts_->audio),
      sound_attachments(parts_->sound_attachments),
      anim(parts_->anim),
      motion(parts_->motion),
      playback(parts_->playback),
      net(parts_->net) {}

// References cannot be bound again, so the contents are assigned; taking over the other pointer
// would leave them dangling.
Engine& Engine::operator=(Engine&& other) noexcept {
  EngineFields::operator=(std::move(other));
  *parts_ = std::move(*other.parts_);
  return *this;
}

// Defined here because unique_ptr needs the complete Parts type to delete it.
Engine::~Engine() = default;

uint32_t Engine::add_mesh(Mesh mesh) {
  // The shape is built first, as the next line moves the mesh away.
  std::shared_ptr<const MeshShape> shape = build_mesh_shape(mesh);
  return add_mesh(std::move(mesh), std::move(shape));
}

uint32_t Engine::add_mesh(Mesh mesh, std::shared_ptr<const MeshShape> shape) {
  const auto id = static_cast<uint32_t>(mesh_shapes.size());
  mesh_shapes.push_back(std::move(shape));
  mesh_uploads.emplace_back(MeshAdd{std::move(mesh)});
  return id;
}

void Engine::replace_mesh(uint32_t id, Mesh mesh) {
  // A waiting replacement is overwritten in its place in the queue. A waiting MeshAdd is not
  // merged, so a replacement stays behind the add it belongs to.
  for (MeshUpload& upload : mesh_uploads)
    if (auto* replace = std::get_if<MeshReplace>(&upload); replace && replace->id == id) {
      replace->mesh = std::move(mesh);
      return;
    }
  mesh_uploads.emplace_back(MeshReplace{id, std::move(mesh)});
}

Result<uint32_t> Engine::register_mesh(std::string_view name, Mesh mesh) {
  if (is_primitive_mesh_name(name)) return fail(quote(name) + " is a built-in shape; pick another name");
  if (mesh.indices.empty()) return fail("mesh " + quote(name) + " has no triangles");
  if (auto id = asset_names.find_mesh(name)) {
    // A slot without a shape (never expected) is filled rather than skipped.
    if (mesh_shapes.size() <= *id) mesh_shapes.resize(size_t{*id} + 1);
    // replace_mesh only queues geometry for the renderer, so the collision shape is exchanged
    // here.
    mesh_shapes[*id] = build_mesh_shape(mesh);
    replace_mesh(*id, std::move(mesh));
    return *id;
  }
  const uint32_t id = add_mesh(std::move(mesh));
  asset_names.set_mesh_name(std::string(name), id);
  return id;
}

void Engine::report_error(std::string message) {
  err_line(message);
  event_log.push(ErrorEvent{message}, tick);
  // Makes room for one more entry: at 50 entries the oldest is dropped, at 53 the oldest four, so
  // the push below ends at 50.
  if (recent_errors.size() >= kRecentErrorLimit)
    recent_errors.erase(recent_errors.begin(), recent_errors.begin() + static_cast<std::ptrdiff_t>(
                                                   recent_errors.size() - kRecentErrorLimit + 1));
  recent_errors.push_back(std::move(message));
}

void Engine::wait_for_terrain() {
  TerrainBuilder::wait_ready(terrain);
  // The list is emptied before reporting; clear is needed because a moved-from vector has no
  // guaranteed contents.
  std::vector<std::string> messages = std::move(terrain.messages);
  terrain.messages.clear();
  for (std::string& text : messages) report_error(std::move(text));
}

}  // namespace hv::engine
