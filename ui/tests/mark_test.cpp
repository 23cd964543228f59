/*
 * Checks the mark from its geometry to the triangles ImGui receives, then the shapes of the
 * plot-style markers. The geometry tests read the prepared levels from mark_levels() and rebuild
 * outlines and quads from mark_level_params() to compare with them. The painter tests follow the
 * next steps: mark_fit picks a level by drawn width, mark_frame_quads turns it into coloured quads
 * for a style, motion and time, and mark_batch_shapes joins those into meshes and edge lines. The
 * last tests paint through a HeadlessUi and inspect ImGui's draw data, which describes the latest
 * pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "ui/mark/mark_bitmaps.h"
#include "ui/mark/marker_shape.h"
#include "ui/tests/headless_pass.h"

namespace hv::ui {
namespace {

// Counts by kind, because halos and the cut lie in the same list as the pieces that form the
// visible line.
int count_kind(const MarkLevel& level, MarkPieceKind kind) {
  return static_cast<int>(std::count_if(level.pieces.begin(), level.pieces.end(),
                                        [&](const MarkPiece& p) { return p.kind == kind; }));
}

TEST(MarkGeometry, LevelsHoldTheirPiecesInPaintOrder) {
  const auto& levels = mark_levels();
  EXPECT_NEAR(levels[0].length, 13.84273f, 1e-4f);
  const int stroke = count_kind(levels[0], MarkPieceKind::Stroke);
  const int over = count_kind(levels[0], MarkPieceKind::Over);
  // The path is split into 480 steps, and each is either a plain stroke or part of the
  // over-strand. Halos come on top of that, one for each over piece, and the single cut makes the
  // total 480 + over + 1.
  EXPECT_EQ(stroke + over, 480);
  EXPECT_EQ(count_kind(levels[0], MarkPieceKind::Halo), over);
  EXPECT_EQ(count_kind(levels[0], MarkPieceKind::Cut), 1);
  // Pieces are painted in list order, so the cut must come last to cover what lies beneath it.
  // Another test here also relies on finding it at the back.
  EXPECT_EQ(levels[0].pieces.back().kind, MarkPieceKind::Cut);
  for (int l : {1, 2}) EXPECT_EQ(count_kind(levels[l], MarkPieceKind::Cut), 0);
  // Strokes, then halos, then the over-strand.
  const auto& p = levels[1].pieces;
  // Any kind other than Stroke and Halo gets rank 2, so a Cut would count as over-strand. That
  // does no harm on level 1, which was just shown to have none. A halo painted before the strokes
  // would be hidden by them instead of separating the strands.
  auto kind_rank = [](MarkPieceKind k) { return k == MarkPieceKind::Stroke ? 0 : k == MarkPieceKind::Halo ? 1 : 2; };
  EXPECT_TRUE(std::is_sorted(p.begin(), p.end(),
                             [&](const MarkPiece& a, const MarkPiece& b) { return kind_rank(a.kind) < kind_rank(b.kind); }));
}

TEST(MarkGeometry, TheOverStrandIsTheStartOfThePath) {
  const MarkLevel& level = mark_levels()[0];
  for (const MarkPiece& piece : level.pieces) {
    if (piece.kind != MarkPieceKind::Over) continue;
    // The path is closed, so its start and end are the same place. With a length of about 13.84
    // the over-strand covers positions below 0.62 and above about 13.22.
    ASSERT_TRUE(piece.position < 0.62f || piece.position > level.length - 0.62f) << piece.position;
  }
  for (const MarkPiece& piece : level.pieces) {
    // Halfway along, at about 6.92, the pieces from 5.92 to 7.92 must be plain strokes, so that
    // this stretch goes under and not over.
    if (std::fabs(piece.position - level.length / 2) >= 1) continue;
    EXPECT_EQ(piece.kind, MarkPieceKind::Stroke);
  }
}

TEST(MarkGeometry, BoundsAndClosure) {
  const auto& levels = mark_levels();
  EXPECT_NEAR(levels[0].bounds.min_x, -2.724f, 0.01f);
  EXPECT_NEAR(levels[0].bounds.max_x, 2.724f, 0.01f);
  EXPECT_NEAR(levels[0].bounds.max_y, 1.190f, 0.01f);
  // The ratio follows from the bounds above: 5.448 wide by 2.380 high gives 2.29. The fitting of
  // the mark into a rectangle depends on it.
  EXPECT_NEAR(levels[0].bounds.width() / levels[0].bounds.height(), 2.29f, 0.01f);
  // Level 2 reaches further out than level 0 on both axes, so the bounds have to be taken from the
  // level that is drawn.
  EXPECT_NEAR(levels[2].bounds.max_x, 2.836f, 0.01f);
  EXPECT_NEAR(levels[2].bounds.max_y, 1.292f, 0.01f);
  const MarkQuads quads = mark_quads(mark_level_params()[0], 0);
  ASSERT_EQ(quads.quads.size(), 480u);
  // Corners 0 and 3 are the start edge of a quad, 1 and 2 its end edge. The last end edge must
  // equal the first start edge exactly, not nearly, or a hairline gap would show where the path
  // closes.
  EXPECT_EQ(quads.quads.back().corners[1], quads.quads.front().corners[0]);
  EXPECT_EQ(quads.quads.back().corners[2], quads.quads.front().corners[3]);
}

TEST(MarkGeometry, TheCutSitsOnSample29) {
  const MarkParams& p = mark_level_params()[0];
  const MarkOutline outline = mark_outline(p, 0.04f);
  const OutlineSample& s = outline.samples[29];
  const MarkPiece& cut = mark_levels()[0].pieces.back();
  float cx = 0, cy = 0;
  // The mean of the four corners is the centre of the cut, to be compared with the midpoint
  // between the left and right side of the outline at that sample.
  for (const MarkPoint& c : cut.corners) cx += c.x / 4, cy += c.y / 4;
  EXPECT_NEAR(cx, (s.left.x + s.right.x) / 2, 1e-5f);
  EXPECT_NEAR(cy, (s.left.y + s.right.y) / 2, 1e-5f);
}

TEST(MarkGeometry, SmallLevelIsNotSmoothed) {
  // With no smoothing the points of level 2 sit on the exact centre line:
  // sample 0 is the crossing itself.
  const MarkOutline outline = mark_outline(mark_level_params()[2], 0);
  const OutlineSample& s = outline.samples[0];
  EXPECT_NEAR((s.left.x + s.right.x) / 2, 0, 1e-6f);
  EXPECT_NEAR((s.left.y + s.right.y) / 2, 0, 1e-6f);
}

TEST(MarkBitmaps, SizesAndFormat) {
  const uint32_t sizes[4][2] = {{28, 13}, {42, 19}, {56, 25}, {84, 38}};
  // Each blob is four bytes a pixel plus eight more: 28 * 13 * 4 + 8 = 1464, and 84 * 38 * 4 + 8 =
  // 12776.
  const size_t lengths[4] = {1464, 3200, 5608, 12776};
  for (int i = 0; i < 4; ++i) {
    const auto& blob = mark_bitmaps()[i];
    EXPECT_EQ(blob.size(), lengths[i]);
    EXPECT_EQ(raw_image_size(blob), std::pair(sizes[i][0], sizes[i][1]));
  }
  // A blob too short to state its size yields 0 by 0 instead of being read past its end.
  EXPECT_EQ(raw_image_size(std::vector<uint8_t>{1, 2}), std::pair(0u, 0u));
  // The icon shows the mark: opaque pixels in the middle band, clear corners.
  const auto icon = window_icon_rgba();
  ASSERT_EQ(icon.size(), 64u * 64 * 4);
  EXPECT_EQ(icon[3], 0);
  int opaque = 0;
  // Starts at 3 and steps by 4 to visit just the alpha bytes; each comparison adds 0 or 1.
  for (size_t i = 3; i < icon.size(); i += 4) opaque += icon[i] == 255;
  EXPECT_GT(opaque, 200);
}

TEST(MarkPainter, LevelByDrawnWidth) {
  const MarkFit square = mark_fit(100, 100);
  EXPECT_EQ(square.level, 0);
  EXPECT_FLOAT_EQ(square.width, 100);
  // Height is the limit here: 20 * 2.29 gives a width of 45.8, and that drawn width, not the 60
  // available, selects level 1. A width of 100 takes level 0 and one of 20 takes level 2.
  const MarkFit wide = mark_fit(60, 20);
  EXPECT_EQ(wide.level, 1);
  EXPECT_NEAR(wide.width, 45.8f, 0.1f);
  EXPECT_EQ(mark_fit(20, 20).level, 2);
}

int count_quads(const std::vector<ColouredQuad>& quads, MarkPieceKind kind) {
  return static_cast<int>(
      std::count_if(quads.begin(), quads.end(), [&](const ColouredQuad& q) { return q.kind == kind; }));
}

TEST(MarkPainter, DrawCycleGrowsHoldsAndErasesFromTheCut) {
  const Rect rect{{0, 0}, {100, 100}};
  const Rgba bg{0, 0, 0, 255};
  const MarkLevel& level = mark_levels()[0];
  const int all = static_cast<int>(level.pieces.size());
  // Fixes everything but the time, so the checks below read as moments of one cycle at full
  // opacity.
  auto at = [&](float t) { return mark_frame_quads(rect, MarkStyle::OnDark, bg, MarkMotion::Draw, t, 1); };

  const auto half = at(0.65f);
  EXPECT_EQ(count_quads(half, MarkPieceKind::Cut), 0);
  // Halos are left out because they double the over pieces; strokes and over pieces together make
  // 480, so half drawn means about 240.
  const int painted = count_quads(half, MarkPieceKind::Stroke) + count_quads(half, MarkPieceKind::Over);
  EXPECT_NEAR(painted, 240, 2);
  // During the hold the whole level is there, cut included. The cut is absent both while the line
  // grows and while it is erased.
  EXPECT_EQ(static_cast<int>(at(1.8f).size()), all);
  EXPECT_EQ(count_quads(at(1.8f), MarkPieceKind::Cut), 1);
  const auto erasing = at(3.0f);
  EXPECT_LT(static_cast<int>(erasing.size()), all);
  EXPECT_EQ(count_quads(erasing, MarkPieceKind::Cut), 0);
  // A negative time wraps into the cycle.
  EXPECT_EQ(at(-2.95f).size(), at(0.65f).size());
  // Still and Sweep take every piece; an unknown motion draws.
  EXPECT_EQ(static_cast<int>(mark_frame_quads(rect, MarkStyle::Grey, bg, MarkMotion::Still, 0.65f, 1).size()), all);
  // A value outside the enum must give as many quads as Draw at the same time. The style differs
  // from `half`, but style changes colours and not the number of pieces.
  EXPECT_EQ(mark_frame_quads(rect, MarkStyle::Grey, bg, static_cast<MarkMotion>(7), 0.65f, 1).size(), half.size());
}

TEST(MarkPainter, SweepPausesThenReturns) {
  const Rect rect{{0, 0}, {100, 100}};
  // Records the red channel of each quad in order. That is enough to notice a colour moving along
  // the mark, since comparing two lists also compares where each value stands.
  auto colours = [&](float t) {
    std::vector<uint32_t> out;
    for (const ColouredQuad& q : mark_frame_quads(rect, MarkStyle::OnDark, {0, 0, 0, 255}, MarkMotion::Sweep, t, 1))
      out.push_back(q.colour.r);
    return out;
  };
  // No change between 0 and 0.9 is the pause, 2.3 falls within the sweep, and at 3.6 the colours
  // are back where they began.
  EXPECT_EQ(colours(0), colours(0.9f));
  EXPECT_NE(colours(0), colours(2.3f));
  EXPECT_EQ(colours(0), colours(3.6f));
}

// The grey marks: light greys on a dark card, dark greys on a light one.
TEST(MarkPainter, GreysForADarkAndALightCard) {
  const Rect rect{{0, 0}, {100, 44}};
  struct Case {
    MarkStyle style;
    Rgba card, cut_side, rest;
  } cases[] = {{MarkStyle::Grey, {17, 27, 41, 255}, {228, 229, 231, 255}, {154, 157, 163, 255}},
               {MarkStyle::GreyOnLight, {255, 255, 255, 255}, {58, 60, 65, 255}, {126, 129, 135, 255}}};
  for (const Case& c : cases) {
    // A set keeps each distinct colour once, so a third shade anywhere on the line fails the
    // comparison. Halos and the cut are skipped because they take the card's colour.
    std::set<std::array<uint8_t, 4>> seen;
    for (const ColouredQuad& q : mark_frame_quads(rect, c.style, c.card, MarkMotion::Still, 0, 1))
      if (q.kind != MarkPieceKind::Halo && q.kind != MarkPieceKind::Cut) seen.insert({q.colour.r, q.colour.g, q.colour.b, q.colour.a});
    EXPECT_EQ(seen, (std::set<std::array<uint8_t, 4>>{{c.cut_side.r, c.cut_side.g, c.cut_side.b, 255},
                                                      {c.rest.r, c.rest.g, c.rest.b, 255}}))
        << int(c.style);
  }
}

TEST(MarkPainter, OpacityFadesMarkAndBackground) {
  const Rect rect{{0, 0}, {100, 100}};
  const auto quads = mark_frame_quads(rect, MarkStyle::OnDark, {200, 100, 50, 255}, MarkMotion::Still, 0, 0.5f);
  for (const ColouredQuad& q : quads) {
    if (q.kind == MarkPieceKind::Halo || q.kind == MarkPieceKind::Cut) {
      // Colours are premultiplied: opacity 0.5 scales the channels along with alpha, so 200, 100,
      // 50 becomes 100, 50, 25 and 255 rounds up to 128. Scaling alpha alone would make the faded
      // mark too bright.
      EXPECT_EQ(q.colour, (Rgba{100, 50, 25, 128}));
    } else {
      EXPECT_EQ(q.colour.a, 128);
      EXPECT_TRUE(q.colour == (Rgba{118, 119, 120, 128}) || q.colour == (Rgba{115, 83, 32, 128}));
    }
  }
}

TEST(MarkPainter, BatchesAreOneMeshAndTwoEdgesPerStrip) {
  // `b` starts on the edge where `a` ends, so the two can form one strip as long as their colours
  // match.
  const ColouredQuad a{MarkPieceKind::Stroke, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {255, 0, 0, 255}};
  const ColouredQuad b{MarkPieceKind::Stroke, {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}, {255, 0, 0, 255}};
  ColouredQuad c = b;
  c.colour = {0, 255, 0, 255};
  std::vector<MarkShape> shapes;
  const ColouredQuad joined[] = {a, b};
  mark_batch_shapes(joined, 1, shapes);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_TRUE(shapes[0].mesh);
  // Quads keep four vertices each even when they touch, so the second one starts at index 4. The
  // edge lines, by contrast, merge the shared corner: three points for two quads.
  EXPECT_EQ(shapes[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(shapes[1].points, (std::vector<MarkPoint>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(shapes[2].points, (std::vector<MarkPoint>{{0, 1}, {1, 1}, {2, 1}}));
  shapes.clear();
  const ColouredQuad split[] = {a, c};
  mark_batch_shapes(split, 1, shapes);
  // A change of colour ends the strip but not the mesh: one mesh for both quads and two edges for
  // each of the two strips make five.
  EXPECT_EQ(shapes.size(), 5u);
  shapes.clear();
  mark_batch_shapes({}, 1, shapes);
  EXPECT_TRUE(shapes.empty());
  const ColouredQuad clear[] = {{MarkPieceKind::Halo, a.corners, {0, 0, 0, 0}}};
  mark_batch_shapes(clear, 1, shapes);
  // A fully transparent strip still gets its edge entries, but with no width, so there is no line
  // to see.
  EXPECT_EQ(shapes[1].width, 0);
}

TEST(BusyIndicator, ReducedMotionPaintsAStillMark) {
  test::HeadlessUi ui;
  set_ui_flag(ui_flag_id(kReducedMotionFlag), true);
  size_t still = 0;
  ui.pass([&] { busy_indicator({100, 100}, 12, true, dark_theme().bg); }, 0.65f);
  // Read before the next pass replaces the draw data. The number of vertices stands for how much
  // of the mark was painted: a still mark has all its pieces, a drawing one just part of them.
  still = ImGui::GetDrawData()->CmdLists[0]->VtxBuffer.Size;
  set_ui_flag(ui_flag_id(kReducedMotionFlag), false);
  ui.pass([&] { busy_indicator({100, 100}, 12, true, dark_theme().bg); }, 3.6f);
  const size_t drawing = ImGui::GetDrawData()->CmdLists[0]->VtxBuffer.Size;
  EXPECT_GT(still, drawing);
}

}  // namespace
}  // namespace hv::ui

namespace hv::ui::marker_tests {
namespace {

// Whether a triangle of `colour` in the pass covers `p`.
bool covered(ImU32 colour, ImVec2 p) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (int i = 0; i + 2 < list->IdxBuffer.Size; i += 3) {
      const ImDrawVert* v[3] = {&list->VtxBuffer[list->IdxBuffer[i]], &list->VtxBuffer[list->IdxBuffer[i + 1]],
                                &list->VtxBuffer[list->IdxBuffer[i + 2]]};
      // All three corners must have exactly the wanted colour. This passes over the soft rim ImGui
      // adds for antialiasing, whose outer vertices are transparent, so a point in the rim does
      // not count as covered.
      if (v[0]->col != colour || v[1]->col != colour || v[2]->col != colour) continue;
      // Cross product that tells on which side of the line a-b the point lies. For a = (0, 0), b =
      // (2, 0) and p = (1, 1) it is 2 * 1 - 0 * 1 = 2, and a point across the line gives a
      // negative value.
      auto side = [&](const ImDrawVert* a, const ImDrawVert* b) {
        return (b->pos.x - a->pos.x) * (p.y - a->pos.y) - (b->pos.y - a->pos.y) * (p.x - a->pos.x);
      };
      const float d0 = side(v[0], v[1]), d1 = side(v[1], v[2]), d2 = side(v[2], v[0]);
      // Inside means the same side of all three edges. Both signs are accepted because the winding
      // of the triangles is not known, and zero counts as inside, so a point on an edge is
      // covered.
      if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
    }
  }
  return false;
}

TEST(MarkerShapes, EachKindHasItsShapeAndOthersDrawTheCircle) {
  test::HeadlessUi ui;
  // The marker is found in the draw data by this exact colour, so it should be one that nothing
  // else in the pass uses.
  const Rgba colour{10, 200, 30, 255};
  const ImU32 c = col32(colour);
  constexpr float size = 40;
  const ImVec2 centre{100, 100};
  // The corner probe lies 16 out on both axes, about 22.6 from the centre. That is outside a
  // circle of radius 20 but inside a square with a half side of 17.2. Kind 7 is open in the
  // middle, and 200 stands for a kind without a shape of its own.
  const struct {
    uint8_t kind;
    float width, height;
    bool centre_filled;
    bool corner_filled;  // 16 points out on both axes: inside the square only
  } cases[] = {
      {0, 40, 40, true, false},   {1, 34.4f, 34.4f, true, true}, {2, 40, 40, true, false},
      {4, 40, 34.64f, true, false}, {5, 40, 40, true, false},   {7, 40, 40, false, false},
      {8, 40, 40, true, false},   {200, 40, 40, true, false},
  };
  for (const auto& k : cases) {
    ui.pass([&] { paint_marker(ImGui::GetWindowDrawList(), centre, size, k.kind, colour); });
    const ImRect box = test::drawn_bounds(c);
    // The margin of 1.5 leaves room for the antialiased rim around the shape.
    EXPECT_NEAR(box.GetWidth(), k.width, 1.5f) << int(k.kind);
    EXPECT_NEAR(box.GetHeight(), k.height, 1.5f) << int(k.kind);
    EXPECT_EQ(covered(c, centre), k.centre_filled) << int(k.kind);
    EXPECT_EQ(covered(c, {centre.x + 16, centre.y + 16}), k.corner_filled) << int(k.kind);
  }
  // The triangles point up (3) and down (6).
  ui.pass([&] { paint_marker(ImGui::GetWindowDrawList(), centre, size, 3, colour); });
  // ImGui's y axis points down, so minus 18 is near the upper tip and plus 12 is already past the
  // base. Size alone could not tell this triangle from the inverted one, hence the two probes.
  EXPECT_TRUE(covered(c, {centre.x, centre.y - 18}));
  EXPECT_FALSE(covered(c, {centre.x, centre.y + 12}));
  ui.pass([&] { paint_marker(ImGui::GetWindowDrawList(), centre, size, 6, colour); });
  EXPECT_TRUE(covered(c, {centre.x, centre.y + 18}));
  EXPECT_FALSE(covered(c, {centre.x, centre.y - 12}));
}

}  // namespace
}  // namespace hv::ui::marker_tests
