#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <span>
#include <vector>

#include "engine/mesh/globe.h"
#include "engine/mesh/hexsphere.h"
#include "engine/mesh/planet_meshes.h"
#include "engine/mesh/value_noise.h"

namespace hv::engine {
namespace {

PlanetParams hex(uint32_t detail) {
  PlanetParams p;
  p.detail = detail;
  p.kind = PlanetKind::Hex;
  return p;
}

TEST(ValueNoise, LatticeValuesAndRange) {
  // At a lattice point the value is the lattice hash: 0 hashes to -1.
  EXPECT_EQ(value_noise({0, 0, 0}, 0), -1.0f);
  EXPECT_EQ(value_noise({0.3f, -1.7f, 5.2f}, 9), value_noise({0.3f, -1.7f, 5.2f}, 9));
  EXPECT_NE(value_noise({0.3f, -1.7f, 5.2f}, 9), value_noise({0.3f, -1.7f, 5.2f}, 10));
  for (int i = 0; i < 500; ++i) {
    const float t = static_cast<float>(i) * 0.173f;
    const float v = value_noise({t, -t * 0.7f, t * 1.3f}, static_cast<uint32_t>(i));
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
  // Coordinates far outside 32-bit integers and NaN still give a value.
  EXPECT_TRUE(std::isfinite(value_noise({1e30f, -1e30f, NAN}, 3)));
}

TEST(HexSphere, TilesAreTheDualOfTheSubdividedIcosahedron) {
  for (uint32_t n : {1u, 2u, 3u}) {
    const HexPlanet p = build_hexsphere(hex(n));
    ASSERT_EQ(p.tiles.size(), 10 * n * n + 2) << n;
    ASSERT_EQ(p.terrain.size(), p.tiles.size());
    for (size_t t = 0; t < p.tiles.size(); ++t) {
      const HexTile& tile = p.tiles[t];
      const size_t sides = t < 12 ? 5 : 6;
      ASSERT_EQ(tile.corners.size(), sides) << "tile " << t;
      ASSERT_EQ(tile.neighbours.size(), sides);
      for (size_t k = 0; k < sides; ++k) {
        // Corners go counter-clockwise seen from outside.
        const Vec3 a = tile.corners[k], b = tile.corners[(k + 1) % sides];
        EXPECT_GT(dot(cross(a - tile.centre, b - tile.centre), tile.centre), 0) << "tile " << t;
        // Neighbour relations are symmetric.
        const HexTile& other = p.tiles[tile.neighbours[k]];
        EXPECT_NE(std::find(other.neighbours.begin(), other.neighbours.end(), t), other.neighbours.end());
      }
    }
  }
  // Detail 0 counts as 1: the bare icosahedron's 12 pentagons.
  EXPECT_EQ(build_hexsphere(hex(0)).tiles.size(), 12u);
}

TEST(HexSphere, SeaLevelAndDeterminism) {
  PlanetParams p = hex(4);
  p.seed = 77;
  const HexPlanet a = build_hexsphere(p), b = build_hexsphere(p);
  for (size_t t = 0; t < a.terrain.size(); ++t) {
    EXPECT_EQ(a.terrain[t].level, b.terrain[t].level);
    EXPECT_EQ(a.terrain[t].biome, b.terrain[t].biome);
  }
  p.sea = 0;
  for (const HexTerrain& t : build_hexsphere(p).terrain) EXPECT_GE(t.level, 1u);
  p.sea = 1;
  const HexPlanet flooded = build_hexsphere(p);
  size_t land = 0;
  for (const HexTerrain& t : flooded.terrain) land += t.level > 0;
  EXPECT_EQ(land, 1u);  // the highest tile alone stays dry
  EXPECT_FLOAT_EQ(flooded.step, 0.5f * 0.012f + 0.004f);
}

TEST(HexSphere, AddFaceFacesOutward) {
  Mesh m;
  const Vec3 clockwise[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  hexsphere_add_face(m, clockwise, {0, 0, 1}, {0.5f, 0.25f, 1});
  ASSERT_EQ(m.indices.size(), 6u);
  const Vec3 p0 = m.vertices[m.indices[0]].position, p1 = m.vertices[m.indices[1]].position,
             p2 = m.vertices[m.indices[2]].position;
  EXPECT_GT(cross(p1 - p0, p2 - p0).z, 0);
  EXPECT_EQ(m.vertices[0].normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(m.vertices[3].tint, (Vec3{0.5f, 0.25f, 1}));
  Mesh line;
  const Vec3 collinear[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  hexsphere_add_face(line, collinear, {0, 2, 0}, {1, 1, 1});
  EXPECT_EQ(line.vertices[0].normal, (Vec3{0, 1, 0}));
}

TEST(Globe, ResolutionCountsAndWinding) {
  PlanetParams p;
  p.detail = 3;
  const Globe smooth = build_globe(p);
  EXPECT_EQ(smooth.resolution, 6u);
  EXPECT_EQ(smooth.positions.size(), 10u * 36 + 2);
  EXPECT_EQ(smooth.triangles.size(), 20u * 36);
  for (const auto& t : smooth.triangles) {
    const Vec3 a = smooth.positions[t[0]], b = smooth.positions[t[1]], c = smooth.positions[t[2]];
    EXPECT_GT(dot(cross(b - a, c - a), a + b + c), 0);
  }
  p.kind = PlanetKind::LowPoly;
  EXPECT_EQ(build_globe(p).resolution, 3u);
  p.detail = 0;
  EXPECT_EQ(build_globe(p).resolution, 1u);
  p.kind = PlanetKind::Smooth;
  EXPECT_EQ(build_globe(p).resolution, 2u);
  p.kind = PlanetKind::LowPoly;
  p.detail = 500;  // capped at 64
  EXPECT_EQ(build_globe(p).positions.size(), 10u * 64 * 64 + 2);
}

TEST(Globe, SeaLevelAndRivers) {
  PlanetParams p;
  p.detail = 8;
  p.seed = 5;
  p.sea = 0;
  p.rivers = 0;
  const Globe dry = build_globe(p);
  for (float a : dry.altitudes) EXPECT_GE(a, 0);
  for (uint8_t r : dry.rivers) EXPECT_EQ(r, 0);

  p.sea = 0.5f;
  const Globe plain = build_globe(p);
  p.rivers = 64;
  const Globe wet = build_globe(p);
  size_t river_vertices = 0;
  for (size_t i = 0; i < plain.altitudes.size(); ++i) {
    // Rivers only cut down, and never under the sea.
    EXPECT_LE(wet.altitudes[i], plain.altitudes[i]);
    if (plain.altitudes[i] < 0) {
      EXPECT_EQ(wet.altitudes[i], plain.altitudes[i]);
    }
    if (wet.rivers[i]) {
      ++river_vertices;
      EXPECT_EQ(wet.biomes[i], Biome::River);
    }
  }
  EXPECT_GT(river_vertices, 0u);
}

TEST(Globe, ColoursByStyle) {
  PlanetParams p;
  p.detail = 4;
  p.kind = PlanetKind::LowPoly;
  const Globe g = build_globe(p);
  // Low poly: the biome's palette entry and nothing else.
  for (uint32_t i = 0; i < g.positions.size(); ++i)
    for (uint32_t j = i + 1; j < g.positions.size(); ++j)
      if (g.biomes[i] == g.biomes[j]) {
        EXPECT_EQ(globe_tile_color(g, i), globe_tile_color(g, j));
        break;
      }
  EXPECT_EQ(palette_color(0xFFFFFF), (Vec3{1, 1, 1}));
  EXPECT_EQ(palette_color(0x000000), (Vec3{0, 0, 0}));
}

TEST(PlanetMeshes, SurfacesSitOnHalfUnitRadius) {
  PlanetParams p;
  p.detail = 4;
  const Globe smooth = build_globe(p);
  const Mesh s = globe_mesh(smooth);
  ASSERT_TRUE(s.validate());
  EXPECT_EQ(s.vertices.size(), smooth.positions.size());
  EXPECT_EQ(s.indices.size(), smooth.triangles.size() * 3);
  for (const Vertex& v : s.vertices) {
    EXPECT_GE(length(v.position), 0.5f - 1e-5f);
    EXPECT_GT(dot(v.normal, v.position), 0);
  }
  p.kind = PlanetKind::LowPoly;
  const Globe faceted = build_globe(p);
  const Mesh f = globe_mesh(faceted);
  EXPECT_EQ(f.vertices.size(), faceted.triangles.size() * 3);
  EXPECT_EQ(f.vertices[0].normal, f.vertices[2].normal);

  const HexPlanet h = build_hexsphere(hex(3));
  const Mesh tiles = hex_planet_mesh(h);
  ASSERT_TRUE(tiles.validate());
  // Each corner gives a cap triangle and a bevel quad, at least.
  EXPECT_GE(tiles.vertices.size(), (10u * 9 + 2) * 6 * 7 - 12 * 7);
  for (const Vertex& v : tiles.vertices) EXPECT_GT(length(v.position), 0.49f);
}

TEST(HexSphere, TileAtFindsTheNearestCentreByAGreedyWalk) {
  const HexPlanet planet = build_hexsphere(hex(4));
  // Every direction, sampled, lands on the tile with the best dot product.
  for (int i = 0; i < 400; ++i) {
    const float u = float(i) * 0.61803398f, v = float(i) * 0.0157f;
    const Vec3 d{std::cos(u) * std::sin(v * 3.1f + 0.2f), std::cos(v * 3.1f + 0.2f), std::sin(u) * std::sin(v * 3.1f + 0.2f)};
    uint32_t best = 0;
    for (uint32_t t = 0; t < planet.tiles.size(); ++t)
      if (dot(planet.tiles[t].centre, d) > dot(planet.tiles[best].centre, d)) best = t;
    ASSERT_EQ(hexsphere_tile_at(planet.tiles, d * 3.0f), best) << i;
  }
  for (uint32_t t = 0; t < planet.tiles.size(); ++t) EXPECT_EQ(hexsphere_tile_at(planet.tiles, planet.tiles[t].centre), t);
  EXPECT_FALSE(hexsphere_tile_at(planet.tiles, {0, 0, 0}));
  EXPECT_FALSE(hexsphere_tile_at(planet.tiles, {NAN, 1, 0}));
  EXPECT_FALSE(hexsphere_tile_at({}, {0, 1, 0}));
  // With fewer than 12 tiles only those are tried as starts.
  const std::span<const HexTile> three(planet.tiles.data(), 3);
  std::vector<HexTile> alone(three.begin(), three.end());
  for (HexTile& t : alone) t.neighbours.clear();
  EXPECT_EQ(hexsphere_tile_at(alone, planet.tiles[2].centre), 2u);
}

TEST(HexSphere, TileAtTiesGoToTheLaterTile) {
  // Twelve equal starts facing away, each leading to two equal tiles under
  // the direction: the later start, then the later neighbour, wins.
  std::vector<HexTile> tiles(14);
  for (uint32_t t = 0; t < 12; ++t) tiles[t] = {{}, {12, 13}, {0, -1, 0}};
  tiles[12] = {{}, {}, {0, 1, 0}};
  tiles[13] = {{}, {}, {0, 1, 0}};
  EXPECT_EQ(hexsphere_tile_at(tiles, {0, 1, 0}), 13u);
  // A neighbour only as good as the current tile is not taken.
  tiles[12].centre = tiles[13].centre = {0, -1, 0};
  EXPECT_EQ(hexsphere_tile_at(tiles, {0, 1, 0}), 11u);
  // Starts beyond the first twelve are not tried.
  tiles[12].centre = {0, 1, 0};
  for (HexTile& t : tiles) t.neighbours.clear();
  EXPECT_EQ(hexsphere_tile_at(tiles, {0, 1, 0}), 11u);
}

TEST(Globe, SurfaceAtACornerOfTheIcosahedronIsThatCorner) {
  PlanetParams p;
  p.detail = 3;
  for (PlanetKind kind : {PlanetKind::Smooth, PlanetKind::LowPoly}) {
    p.kind = kind;
    const Globe g = build_globe(p);
    // The corners are the vertices that every face grid starts its rows at.
    for (const std::vector<uint32_t>& grid : g.face_grids) {
      const uint32_t corner = grid.front();
      auto s = globe_surface_at(g, g.positions[corner]);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->biome, g.biomes[corner]);
      EXPECT_NEAR(s->altitude, g.altitudes[corner], 1e-5f);
    }
  }
}

TEST(Globe, SurfaceAtLiesOnTheDrawnGround) {
  PlanetParams p;
  p.detail = 4;
  for (PlanetKind kind : {PlanetKind::Smooth, PlanetKind::LowPoly}) {
    p.kind = kind;
    const Globe g = build_globe(p);
    // A direction through a vertex gives that vertex's ground and biome.
    for (uint32_t v = 0; v < g.positions.size(); v += 7) {
      auto s = globe_surface_at(g, g.positions[v] * 2.0f);
      ASSERT_TRUE(s) << v;
      EXPECT_NEAR(length(s->point), 0.5f * (1 + std::max(g.altitudes[v], 0.0f)), 1e-4f) << v;
      EXPECT_NEAR(s->altitude, g.altitudes[v], 1e-4f) << v;
      EXPECT_EQ(s->biome, g.biomes[v]) << v;
      EXPECT_EQ(s->water, g.altitudes[v] < 0 || g.biomes[v] == Biome::DeepWater || g.biomes[v] == Biome::Water ||
                              g.biomes[v] == Biome::River)
          << v;
    }
    // Between vertices the point lies along the direction, with an outward
    // unit normal.
    for (int i = 0; i < 200; ++i) {
      const Vec3 d = normalize(Vec3{std::sin(float(i)), std::cos(float(i) * 1.7f), std::sin(float(i) * 0.3f + 1)});
      auto s = globe_surface_at(g, d);
      ASSERT_TRUE(s) << i;
      EXPECT_NEAR(length(cross(normalize(s->point), d)), 0, 1e-4f) << i;
      EXPECT_GT(dot(s->point, d), 0) << i;
      EXPECT_NEAR(length(s->normal), 1, 1e-4f) << i;
      EXPECT_GT(dot(s->normal, s->point), 0) << i;
    }
    EXPECT_FALSE(globe_surface_at(g, {0, 0, 0}));
    EXPECT_FALSE(globe_surface_at(g, {INFINITY, 0, 0}));
  }
}

}  // namespace
}  // namespace hv::engine
