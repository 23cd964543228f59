#pragma once
// The Home page's rows of world cards: the featured block (one large card
// beside a two-by-two block whose last cell is the promo) and the row of
// worlds where friends are.

#include <span>
#include <string_view>
#include <vector>

#include "player/app/launcher_records.h"

namespace hv::player {

struct FeaturedLayout {
  float big_width = 0, big_height = 0;
  float column_width = 0;
  float small_width = 0, small_height = 0;
};
FeaturedLayout featured_layout(float available, float height);

struct FriendsWorldSample {
  std::string_view world;
  std::string_view head;
  std::string_view subtitle;
  std::string_view button;
  std::string_view more;  // empty: no box
  bool compact = false;
  float weight = 0;
};
// Four cards for a wide window, two for a narrow one.
std::span<const FriendsWorldSample> friends_world_samples(bool narrow);
// The cards' widths at `available` points: the weights scaled to fit (the
// wide ones never past their weight), each at least 80.
std::vector<float> friends_row_widths(float available, bool narrow);

// The featured block `height` high; its promo cell's click appends an
// OpenEditor request.
void featured_worlds_row(bool dark, std::vector<HomeRequest>& actions, float height, bool friend_here, bool offline);
// One row of the block's right column: a card of `first` and a card of
// `second`, or the promo in its place.
void world_pair_row(bool dark, std::vector<HomeRequest>& actions, float width, float height, std::string_view first,
                    std::string_view second, bool offline, bool with_promo);
// The friends row `height` high; its buttons do nothing.
void friends_worlds_row(bool dark, float height, bool narrow);

}  // namespace hv::player
