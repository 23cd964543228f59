// The registry of content kinds: a row with a loader for every kind, each
// file and folder owned by one kind and watched, needs that can be ordered,
// the order of the project load and what a change of each kind reloads
// after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "play/game/kind_registry.h"
#include "play/game/project_watch.h"

namespace hv::play {
namespace {

using K = ChangeKind;

// The loop walks the numbers from 0 to kLastChangeKind, so it relies on the enum having no gaps
// and on kLastChangeKind naming its highest value. A kind added after it without moving that
// constant would not be visited here.
TEST(KindRegistry, EveryKindHasOneRowWithALoader) {
  const std::span<const KindRow* const> rows = kind_rows();
  for (int k = 0; k <= static_cast<int>(kLastChangeKind); ++k) {
    const auto kind = static_cast<ChangeKind>(k);
    SCOPED_TRACE(k);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const KindRow* row) { return row->kind == kind; }), 1);
    const KindRow* row = kind_row(kind);
    // This has to be an ASSERT, since the lines below it dereference the row.
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->load, nullptr) << row->name;
    EXPECT_FALSE(row->name.empty());
  }
  // With one row already found for each number in the range, an equal total leaves no room for a
  // row whose kind lies outside it.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kLastChangeKind) + 1);
}

TEST(KindRegistry, TheNeedsOrderTheProjectLoadAsItAlwaysRan) {
  Result<std::vector<ChangeKind>> order = dependency_order(kind_rows());
  ASSERT_TRUE(order) << order.error().message;
  // The order worked out from the needs must equal load_order() element for element, so a changed
  // need or a moved row that shifts any kind shows up here.
  EXPECT_EQ(*order, load_order());
  for (const KindRow* row : kind_rows()) {
    const auto at = std::find(order->begin(), order->end(), row->kind);
    for (ChangeKind need : row->needs) {
      // A need that is missing from the order is caught too: find then returns end(), which is
      // never less than the row's own position.
      EXPECT_LT(std::find(order->begin(), order->end(), need), at) << row->name << " loads before what it reads";
    }
  }
  // The content loaders of a project load, in the order their messages come.
  std::vector<ChangeKind> content;
  // Kinds whose row does not set loads_with_project are dropped, and the rest keep their relative
  // places from load_order().
  for (ChangeKind kind : load_order())
    if (kind_row(kind)->loads_with_project) content.push_back(kind);
  EXPECT_EQ(content, (std::vector<ChangeKind>{K::AudioConfigFile, K::TexturesAndMaterials, K::Models, K::Prefabs,
                                              K::Sequences, K::Ragdolls, K::Sounds, K::Screens, K::Translations,
                                              K::StatsAndEffects, K::Particles, K::Weather, K::Navigation, K::Ai,
                                              K::AnimationGraphs, K::Motions, K::DataTables, K::InputBindings,
                                              K::Dialogue, K::QuestDefinitions, K::TextKeys}));
}

TEST(KindRegistry, OrderingMovesAKindAfterWhatItNeedsAndRefusesCircles) {
  auto row = [](ChangeKind kind, std::string_view name, std::span<const ChangeKind> needs) {
    return KindRow{.kind = kind, .name = name, .needs = needs};
  };
  // The needs are passed as spans, which do not own their elements, so these arrays are named
  // locals that outlive the dependency_order calls.
  const ChangeKind on_sounds[] = {K::Sounds};
  const ChangeKind on_models[] = {K::Models};
  const ChangeKind on_ai[] = {K::Ai};
  const ChangeKind on_weather[] = {K::Weather};

  // A row listed before what it needs waits for it; the others keep their places.
  const KindRow a = row(K::Models, "a", on_sounds), b = row(K::Particles, "b", {}), c = row(K::Sounds, "c", {}),
                d = row(K::Weather, "d", on_models);
  const KindRow* waiting[] = {&a, &b, &c, &d};
  Result<std::vector<ChangeKind>> order = dependency_order(waiting);
  ASSERT_TRUE(order) << order.error().message;
  // Models waits for Sounds, so Particles and Sounds come first. Models follows once Sounds is
  // placed, and Weather, which needs Models, stays last.
  EXPECT_EQ(*order, (std::vector<ChangeKind>{K::Particles, K::Sounds, K::Models, K::Weather}));

  const KindRow e = row(K::Weather, "e", on_ai), f = row(K::Ai, "f", on_weather);
  const KindRow* circle[] = {&b, &e, &f};
  order = dependency_order(circle);
  ASSERT_FALSE(order);
  // Only the kinds that are stuck are named, in row order; b has no needs and is left out.
  EXPECT_EQ(order.error().message, "the needs of these kinds go round in a circle: e, f");

  // Without c, nothing supplies the Sounds that a needs. The message gives a number because the
  // name is held in the row, so this text also depends on K::Sounds having the value 2.
  const KindRow* missing[] = {&a, &b};
  order = dependency_order(missing);
  ASSERT_FALSE(order);
  EXPECT_EQ(order.error().message, "a needs kind 2, which has no row");

  const KindRow twice = row(K::Particles, "g", {});
  // Both b and twice are Particles rows. Placing c between them shows that duplicates are found
  // even when they are not neighbours.
  const KindRow* doubled[] = {&b, &c, &twice};
  order = dependency_order(doubled);
  ASSERT_FALSE(order);
  EXPECT_EQ(order.error().message, "two rows of one kind: b and g");
}

TEST(KindRegistry, EachFileAndFolderBelongsToOneKind) {
  // Emplace reports false when the key is already there, so a path claimed twice fails, whether by
  // two kinds or twice by one.
  std::map<std::string, std::string> files, folders;  // claim -> kind
  std::vector<std::string> endings, cells;
  for (const KindRow* row : kind_rows()) {
    const std::string name(row->name);
    for (std::string_view file : row->files) {
      EXPECT_TRUE(files.emplace(std::string(file), name).second) << file << " of " << name;
    }
    for (const FolderClaim& claim : row->folders) {
      EXPECT_TRUE(folders.emplace(std::string(claim.folder), name).second) << claim.folder << " of " << name;
    }
    if (!row->other_files_ending.empty()) endings.push_back(name);
    if (row->scene_cells_folder) cells.push_back(name);
    // A kind that takes files wherever they are tells which one changed.
    if (!row->other_files_ending.empty() || row->scene_cells_folder) {
      EXPECT_TRUE(row->carries_path) << name;
    }
  }
  // Exactly one kind may claim files by their ending, and exactly one the scene cells folder; a
  // second of either could compete for the same file.
  EXPECT_EQ(endings.size(), 1u);
  EXPECT_EQ(cells.size(), 1u);
  for (const auto& [folder, kind] : folders) {
    EXPECT_FALSE(files.contains(folder)) << folder;
    for (const auto& [other, other_kind] : folders) {
      // The added slash limits the match to real nesting: "a/b" lies in "a", but "ab" does not.
      // Both loops run over all folders, so each pair is tried in both directions.
      EXPECT_TRUE(folder == other || !other.starts_with(folder + "/"))
          << other << " of " << other_kind << " lies in " << folder << " of " << kind;
    }
  }
}

// The file poll sees only the project layout; extensions/ is reached by
// the commands' own writes alone.
TEST(KindRegistry, EachKindsFilesAreWatched) {
  // The match is on the whole path, so a claimed file needs its own entry in kProjectLayout; an
  // entry for its parent folder does not count.
  auto watched = [](std::string_view path) {
    return std::find(kProjectLayout.begin(), kProjectLayout.end(), path) != kProjectLayout.end();
  };
  for (const KindRow* row : kind_rows()) {
    for (std::string_view file : row->files) {
      EXPECT_TRUE(watched(file)) << file;
    }
    for (const FolderClaim& claim : row->folders) {
      if (claim.folder != "extensions") {
        EXPECT_TRUE(watched(claim.folder)) << claim.folder;
      }
    }
  }
}

TEST(KindRegistry, AChangeReloadsItsKindThenWhatReadsIt) {
  // Only kinds that reload something besides themselves are listed. Order matters within each
  // list: the changed kind comes first and the others follow in load order, as with Sounds, then
  // Ai, then DataTables.
  const std::map<ChangeKind, std::vector<ChangeKind>> after = {
      {K::Models, {K::Models, K::DataTables}},
      {K::Sounds, {K::Sounds, K::Ai, K::DataTables}},
      {K::TexturesAndMaterials, {K::TexturesAndMaterials, K::Screens, K::DataTables, K::TextKeys}},
      {K::Screens, {K::Screens, K::TextKeys}},
      {K::Translations, {K::Translations, K::DataTables, K::TextKeys}},
      {K::StatsAndEffects, {K::StatsAndEffects, K::Ai}},
      {K::Particles, {K::Particles, K::Weather, K::Ai}},
      {K::Dialogue, {K::Dialogue, K::TextKeys}},
      {K::QuestDefinitions, {K::QuestDefinitions, K::TextKeys}},
  };
  for (int k = 0; k <= static_cast<int>(kLastChangeKind); ++k) {
    const auto kind = static_cast<ChangeKind>(k);
    const auto listed = after.find(kind);
    // A kind absent from the map must reload itself alone, so giving a kind its first dependent
    // means adding an entry above.
    EXPECT_EQ(reload_order(kind), listed == after.end() ? std::vector<ChangeKind>{kind} : listed->second)
        << kind_row(kind)->name;
  }
}

}  // namespace
}  // namespace hv::play
