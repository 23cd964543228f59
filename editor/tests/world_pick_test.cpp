// A press on the world picks what the picture that was seen drew: the ray
// leaves that picture's camera through the press's own point, the hit
// selects alone or with a modifier joins or leaves the selection, the sky
// clears it, and the values of a new selection are asked for at once.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/queries/world_pick.h"
#include "editor/tests/fake_game.h"
#include "shell/app/editor_link.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using Texts = std::vector<std::string>;

class WorldPick : public ::testing::Test {
 protected:
  void SetUp() override {
    EditorState& s = g_.state;
    s.editing = true;
    s.window_rect = {0, 0, 800, 600};
    // The view has moved on since the picture: the pick must not use it.
    s.view_camera = camera_at({50, 50, 50});
    seen_.camera = camera_at({0, 2, 8});
    seen_.pick = [this](const engine::Vec3& from, const engine::Vec3& dir) {
      from_ = from;
      dir_ = dir;
      return hit_;
    };
  }
  static engine::Camera camera_at(engine::Vec3 p) {
    engine::Camera c;
    c.position = p;
    c.pitch = 0;
    c.fov = 1.0471976f;
    return c;
  }
  // The primary first, then the others.
  void set_selection(const std::vector<uint64_t>& ids) {
    EditorState& s = g_.state;
    s.select_entity(!ids.empty(), ids.empty() ? 0 : ids[0]);
    for (size_t i = 1; i < ids.size(); ++i) s.multi_selection.push_back({ids[i], std::nullopt});
  }
  std::vector<uint64_t> selection() const {
    std::vector<uint64_t> out;
    if (g_.state.has_selection) out.push_back(g_.state.selected_id);
    for (const SelectionEntry& e : g_.state.multi_selection) out.push_back(e.id);
    return out;
  }

  FakeGame g_;
  shell::SeenFrame seen_;
  std::optional<uint64_t> hit_;
  engine::Vec3 from_, dir_;
};

TEST_F(WorldPick, TheRayOfThePressFromTheCameraSeen) {
  hit_ = 4;
  pick_world(g_.state, seen_, 400, 300, false);
  EXPECT_EQ(from_, (engine::Vec3{0, 2, 8}));
  EXPECT_NEAR(dir_.z, -1, 1e-6);
  // A quarter of the view's height above the centre: half the field's tangent up.
  pick_world(g_.state, seen_, 400, 150, false);
  EXPECT_NEAR(dir_.y / -dir_.z, std::tan(1.0471976f / 2) / 2, 1e-5);
  EXPECT_EQ(selection(), (std::vector<uint64_t>{4}));
}

TEST_F(WorldPick, WhatAHitOrAMissDoesToTheSelection) {
  struct Case {
    const char* why;
    std::vector<uint64_t> before;
    std::optional<uint64_t> hit;
    bool adds;
    std::vector<uint64_t> after;
  };
  const Case cases[] = {
      {"a hit selects it alone", {1, 2}, 8, false, {8}},
      {"a hit on the selection keeps it alone", {8, 2}, 8, false, {8}},
      {"with the modifier it joins, first", {1}, 8, true, {8, 1}},
      {"with the modifier a selected one leaves", {1, 8}, 8, true, {1}},
      {"the modifier on nothing selected selects it", {}, 8, true, {8}},
      {"the sky clears", {1, 2}, std::nullopt, false, {}},
      {"the sky with the modifier keeps", {1, 2}, std::nullopt, true, {1, 2}},
  };
  for (const Case& c : cases) {
    SetUp();
    set_selection(c.before);
    g_.take();
    hit_ = c.hit;
    pick_world(g_.state, seen_, 400, 300, c.adds);
    EXPECT_EQ(selection(), c.after) << c.why;
  }
}

TEST_F(WorldPick, ANewSelectionsValuesAreAskedForAtOnce) {
  hit_ = 8;
  pick_world(g_.state, seen_, 400, 300, false);
  EXPECT_EQ(g_.sent_texts(), (Texts{R"(get {"id":8})"})) << "without waiting for the next frame's queries";
  pick_world(g_.state, seen_, 400, 300, false);
  EXPECT_TRUE(g_.take().empty()) << "the same entity again asks nothing more";
  // A read of an entity selected before, still on its way, holds nothing up.
  hit_ = 9;
  pick_world(g_.state, seen_, 400, 300, false);
  EXPECT_EQ(g_.sent_texts(), (Texts{R"(get {"id":9})"}));
}

TEST_F(WorldPick, NothingWhileHiddenOrWhileATerrainToolTakesThePress) {
  hit_ = 8;
  g_.state.editing = false;
  pick_world(g_.state, seen_, 400, 300, false);
  g_.state.editing = true;
  g_.state.terrain_tool_active = g_.state.project_has_terrain = true;
  pick_world(g_.state, seen_, 400, 300, false);
  EXPECT_FALSE(g_.state.has_selection);
  EXPECT_TRUE(g_.take().empty());
}

}  // namespace
}  // namespace hv::editor
