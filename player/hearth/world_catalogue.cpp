#include "player/hearth/world_catalogue.h"

#include <array>

namespace hv::player {

namespace {

#define HV_WORLD(id, title, players, studio, notes, rating, mature) \
  WorldInfo { id, title, "world/" id, "thumb/" id, players, studio, notes, rating, mature }

constexpr std::array kCatalogue{
    HV_WORLD("skyreach", "Skyreach", "48.2K", "Driftwood Collective", "", 0, false),
    HV_WORLD("ironvale", "Ironvale Rally", "12.9K", "Torque & Co", "", 0, false),
    HV_WORLD("hollow", "Hollow Pines", "8.1K", "Lantern Unit", "Horror · Blood · Strong language", 3, true),
    HV_WORLD("tide", "Tidebreak", "21.7K", "Saltworks", "Mild violence", 1, false),
    HV_WORLD("ember", "Ember Keep", "33.5K", "Emberwake Studio", "Violence · Blood", 2, false),
    HV_WORLD("glass", "Glasswing", "3.2K", "Mossgate", "", 0, false),
    HV_WORLD("last", "Last Light", "27.4K", "Ninth Hour", "Blood & gore · Strong language", 3, true),
    HV_WORLD("meadow", "Meadow Builders", "15.6K", "Little Crane", "", 0, false),
    HV_WORLD("river", "Riverrun", "9.8K", "Paddle Party", "", 0, false),
    HV_WORLD("arena", "Obsidian Arena", "18.3K", "Hammerfall", "Cartoon violence", 1, false),
    HV_WORLD("starlit", "Starlit Farm", "6.4K", "Firefly Field", "", 0, false),
    HV_WORLD("deep", "Deep Hollow", "11.1K", "Crystal Forge", "Fantasy violence", 1, false),
};

#undef HV_WORLD

}  // namespace

std::span<const WorldInfo> world_catalogue() { return kCatalogue; }

const WorldInfo& world_info(std::string_view id) {
  for (const WorldInfo& w : kCatalogue)
    if (w.id == id) return w;
  return kCatalogue.front();
}

std::string_view rating_label(std::uint8_t rating) {
  static constexpr std::string_view kLabels[] = {"All ages", "12+", "16+", "18+"};
  return kLabels[rating < 3 ? rating : 3];
}

}  // namespace hv::player
