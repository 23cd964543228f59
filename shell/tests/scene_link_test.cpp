// The window's asset intake on the test device: new meshes take the next
// id with their radius kept for culling, a replacement takes its id's place
// and radius, and one for an id not made yet is let go.

#include <gtest/gtest.h>

#include <cmath>

#include "render/tests/gpu_fixture.h"
#include "shell/app/scene_link.h"

namespace hv::shell {
namespace {

using render::testing::GpuTest;

// A quad reaching `reach` from the origin.
engine::Mesh quad(float reach) {
  engine::Mesh m;
  m.add_quad({-reach, 0, 0}, {reach, 0, 0}, {reach, 1, 0}, {-reach, 1, 0}, {0, 0, 1});
  return m;
}

class SceneLinkTest : public GpuTest {};

TEST_F(SceneLinkTest, MeshesTakeTheirIdsAndRadii) {
  render::RenderSettings settings;
  auto made = make_scene_renderer(gpu(), VK_FORMAT_B8G8R8A8_UNORM, settings, false);
  ASSERT_TRUE(made) << render::render_error_text(made.error());
  SceneLink link;
  link.take_renderer(std::move(*made));
  const size_t built_in = link.mesh_radii().size();
  ASSERT_GT(built_in, 0u) << "the built-in meshes hold the first ids";

  ASSERT_TRUE(link.take_upload(engine::sim::MeshUploadMessage{engine::MeshAdd{quad(3)}}));
  ASSERT_EQ(link.mesh_radii().size(), built_in + 1);
  EXPECT_NEAR(link.mesh_radii()[built_in], std::sqrt(10.0f), 1e-5f);

  // A replacement for the id one past the last is of no mesh yet.
  ASSERT_TRUE(link.take_upload(engine::sim::MeshUploadMessage{engine::MeshReplace{uint32_t(built_in + 1), quad(9)}}));
  EXPECT_EQ(link.mesh_radii().size(), built_in + 1);

  ASSERT_TRUE(link.take_upload(engine::sim::MeshUploadMessage{engine::MeshReplace{uint32_t(built_in), quad(1)}}));
  EXPECT_NEAR(link.mesh_radii()[built_in], std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(link.mesh_radii().size(), built_in + 1);
}

}  // namespace
}  // namespace hv::shell
