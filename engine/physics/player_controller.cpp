#include "engine/physics/player_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/camera/fly_camera.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider_shapes.h"

namespace hv::engine {

namespace {

float centre_y(float eye_y) { return eye_y - kPlayerEyeHeight + kPlayerHalfHeight; }

void create_player(PhysicsWorld& world, const Camera& camera) {
  const Vec3 eye = camera.position;
  BodyDesc body;
  body.type = BodyType::Kinematic;
  body.position = {eye.x, centre_y(eye.y), eye.z};
  body.user = kPlayerUserValue;
  const BodyHandle handle = world.create_body(body);

  ColliderDesc collider;
  const float half = kPlayerHalfHeight - kPlayerRadius;  // 0.59999996 in single precision
  collider.shape = make_primitive_shape({ShapeType::Capsule, {}, kPlayerRadius, half});
  collider.density = 1;
  collider.friction = 0.5f;
  collider.restitution = 0;
  collider.collision_events = true;
  collider.all_pairs = true;
  collider.user = kPlayerUserValue;
  PlayerCharacter& p = world.player;
  p.body = handle;
  p.collider = world.insert_collider(collider, handle);
  p.vertical_speed = 0;
  p.ground_position = eye;
  p.state = kCharacterAirborne;
}

}  // namespace

void move_player_character(PhysicsWorld& world, Camera& camera, const InputState& input,
                           float dt, bool mouse_captured) {
  player_look(camera, input, dt, mouse_captured);
  PlayerCharacter& p = world.player;
  if (p.state == kCharacterNone || !p.body || !world.body_live(*p.body)) create_player(world, camera);

  // Horizontal wish, held to length 1 so that diagonals are no faster.
  const float th = camera.yaw;
  const float mx = axis_or_zero(input, "move_x"), my = axis_or_zero(input, "move_y");
  const Vec3 w{std::cos(th) * mx - std::sin(th) * my, 0, -std::sin(th) * mx - std::cos(th) * my};
  const float len = length(w);
  Vec3 wish;
  if (len > 0 && std::isfinite(len)) {
    const float k = input.action_held("sprint").value_or(false) ? 1.8f : 1.0f;
    wish = w * (1.0f / len) * (std::min(len, 1.0f) * camera.speed * k * dt);
  }

  if (p.state == kCharacterGrounded && input.action_pressed("jump").value_or(false)) {
    p.vertical_speed = p.jump_speed;
    p.state = kCharacterAirborne;
  }
  p.vertical_speed = std::max(p.vertical_speed + world.gravity().y * dt, -50.0f);

  const Vec3 eye = camera.position;
  const Vec3 centre{eye.x, centre_y(eye.y), eye.z};
  const SharedShape shape = p.collider ? world.collider_shape(*p.collider) : nullptr;
  CharacterMove move;
  if (shape)
    move = move_character(world, *shape, centre, Quat{}, {wish.x, p.vertical_speed * dt, wish.z},
                          world.character_settings, p.body);

  const bool grounded = move.grounded;
  p.state = grounded ? kCharacterGrounded : kCharacterAirborne;
  Vec3 next{eye.x + move.translation.x, centre.y + move.translation.y - kPlayerHalfHeight + kPlayerEyeHeight,
            eye.z + move.translation.z};
  if (grounded && p.vertical_speed < 0) p.vertical_speed = 0;
  if (grounded) p.ground_position = next;
  if (next.y < -100) {
    next = p.ground_position;
    p.vertical_speed = 0;
  }
  camera.position = next;
  world.set_next_kinematic_pose(*p.body, {next.x, centre_y(next.y), next.z}, Quat{});
}

}  // namespace hv::engine
