/*
 * Works out the order in which content kinds load and which of them a change makes load again.
 * dependency_order turns a set of rows into a sequence or an error. load_order runs it once over
 * the whole table and keeps the answer, and reload_order walks that sequence to pick out the
 * changed kind and its dependants. The table holds pointers only; the rows themselves live
 * elsewhere and are read through them.
 */
#include "play/game/kind_registry.h"

#include <algorithm>
#include <iterator>

namespace hv::play {

// Each row is defined beside its kind's loader.
extern const KindRow kAudioConfigRow, kTexturesAndMaterialsRow, kModelsRow, kPrefabsRow, kSequencesRow,
    kRagdollsRow, kSoundsRow, kScreensRow, kTranslationsRow, kStatsAndEffectsRow, kParticlesRow, kWeatherRow,
    kNavigationRow, kAiRow, kAnimationGraphsRow, kMotionsRow, kDataTablesRow, kInputBindingsRow, kDialogueRow,
    kQuestsRow, kTextKeysRow, kProjectRow, kCellRow, kScriptRow;

namespace {

// The order of the project load where the needs leave it free.
constexpr const KindRow* kKindRows[] = {
    &kAudioConfigRow, &kTexturesAndMaterialsRow, &kModelsRow,   &kPrefabsRow,         &kSequencesRow,
    &kRagdollsRow,    &kSoundsRow,               &kScreensRow,  &kTranslationsRow,    &kStatsAndEffectsRow,
    &kParticlesRow,   &kWeatherRow,              &kNavigationRow, &kAiRow,            &kAnimationGraphsRow,
    &kMotionsRow,     &kDataTablesRow,           &kInputBindingsRow, &kDialogueRow,   &kQuestsRow,
    &kTextKeysRow,    &kProjectRow,              &kCellRow,     &kScriptRow,
};

std::string kind_row_names(std::span<const KindRow* const> rows, const std::vector<bool>& pick) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!pick[i]) continue;
    if (!out.empty()) out += ", ";
    out += rows[i]->name;
  }
  return out;
}

}  // namespace

std::span<const KindRow* const> kind_rows() { return kKindRows; }

const KindRow* kind_row(ChangeKind kind) {
  for (const KindRow* row : kKindRows)
    if (row->kind == kind) return row;
  return nullptr;
}

Result<std::vector<ChangeKind>> dependency_order(std::span<const KindRow* const> rows) {
  auto row_of = [&](ChangeKind kind) {
    return std::find_if(rows.begin(), rows.end(), [&](const KindRow* row) { return row->kind == kind; });
  };
  for (auto row = rows.begin(); row != rows.end(); ++row) {
    // row_of finds the first row of a kind, so a row that is not its own first match is a
    // duplicate. This check and the one on needs must pass before the sort, which indexes placed
    // with row_of's result and does not test for the end.
    if (row_of((*row)->kind) != row)
      return fail("two rows of one kind: " + std::string((*row_of((*row)->kind))->name) + " and " +
                  std::string((*row)->name));
    for (ChangeKind need : (*row)->needs)
      if (row_of(need) == rows.end())
        return fail(std::string((*row)->name) + " needs kind " + std::to_string(static_cast<int>(need)) +
                    ", which has no row");
  }
  std::vector<bool> placed(rows.size(), false);
  std::vector<ChangeKind> order;
  while (order.size() < rows.size()) {
    // The first row not yet placed whose needs all are.
    std::size_t next = rows.size();
    // The scan restarts at the first row after each placement, which keeps the listed order where
    // it can. Rows X (needs Z), Y, Z come out as Y, Z, X.
    for (std::size_t i = 0; i < rows.size() && next == rows.size(); ++i) {
      if (placed[i]) continue;
      const bool ready = std::all_of(rows[i]->needs.begin(), rows[i]->needs.end(), [&](ChangeKind need) {
        return placed[static_cast<std::size_t>(row_of(need) - rows.begin())];
      });
      if (ready) next = i;
    }
    if (next == rows.size()) {
      // Names every row still unplaced, so a row that merely waits on the circle is listed along
      // with those in it.
      std::vector<bool> left(placed.size());
      std::transform(placed.begin(), placed.end(), left.begin(), [](bool p) { return !p; });
      return fail("the needs of these kinds go round in a circle: " + kind_row_names(rows, left));
    }
    placed[next] = true;
    order.push_back(rows[next]->kind);
  }
  return order;
}

const std::vector<ChangeKind>& load_order() {
  // Sorted on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<ChangeKind> order = [] {
    Result<std::vector<ChangeKind>> sorted = dependency_order(kind_rows());
    if (sorted) return std::move(*sorted);
    // The registry's tests keep the rows in order; should they fail, the
    // rows' own order still loads everything.
    std::vector<ChangeKind> as_listed;
    for (const KindRow* row : kind_rows()) as_listed.push_back(row->kind);
    return as_listed;
  }();
  return order;
}

std::vector<ChangeKind> reload_order(ChangeKind changed) {
  std::vector<ChangeKind> out;
  // One pass is enough in a sorted order, because a kind's needs are decided before it. If B needs
  // A and C needs B, a change of A grows out to A, B, C.
  for (ChangeKind kind : load_order()) {
    const KindRow* row = kind_row(kind);
    const bool reads_reloaded = std::any_of(row->needs.begin(), row->needs.end(), [&](ChangeKind need) {
      return std::find(out.begin(), out.end(), need) != out.end();
    });
    if (kind == changed || reads_reloaded) out.push_back(kind);
  }
  return out;
}

}  // namespace hv::play
