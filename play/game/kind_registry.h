#pragma once
// The content kinds of a project, one row each, declared beside the kind's
// loader: the files and folders it owns, the line a reload prints, its
// loader and the kinds whose content its checks read. The project load runs
// the kinds in dependency order; a reload runs the changed kind and then
// every kind that reads it, so nothing stays checked against content that
// has since changed.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/game/change_kind.h"

namespace hv::engine {
class Engine;
struct MainExchange;
}  // namespace hv::engine

namespace hv::play {

class Game;

// What a kind's loader is given.
struct KindLoad {
  Game& game;
  engine::Engine& engine;
  engine::MainExchange& exchange;
  // The changed file, for the kinds that carry their path; empty otherwise.
  std::string_view path;
  // A whole project load starts some kinds afresh that a reload keeps.
  bool whole_load = false;
};

using KindLoader = void (*)(const KindLoad& load);

// Files below a folder; with endings, only the files whose path below the
// folder ends in one of them (the others belong to no kind).
struct FolderClaim {
  std::string_view folder;
  std::span<const std::string_view> endings = {};
};

struct KindRow {
  ChangeKind kind = ChangeKind::Project;
  std::string_view name;  // for messages about the rows themselves
  // Files at the project root ("stats.json", the bundle file "ai.json").
  std::span<const std::string_view> files = {};
  // Folders of the project root and what below them is the kind's.
  std::span<const FolderClaim> folders = {};
  // Any file elsewhere whose name ends so; asked after every folder.
  std::string_view other_files_ending = {};
  // Whether the scene's cells folder, wherever it is, belongs to the kind;
  // it is asked before anything else.
  bool scene_cells_folder = false;
  // The changed file's path is part of the change and of the line.
  bool carries_path = false;
  // A change whose file is gone asks nothing of the kind.
  bool only_existing_files = false;
  // Runs as one of the content loaders of a project load.
  bool loads_with_project = true;
  // Printed before the reload, followed by the path when the kind carries one.
  std::string_view line = {};
  KindLoader load = nullptr;
  // The kinds whose content this kind's checks read.
  std::span<const ChangeKind> needs = {};
};

// Every row, in the order the project loads them where dependencies allow.
std::span<const KindRow* const> kind_rows();
// The row of a kind, or null for a kind without one.
const KindRow* kind_row(ChangeKind kind);

// The rows' kinds in an order where each comes after every kind it needs,
// keeping the rows' own order wherever the needs allow; a need without a
// row, a kind with two rows or a cycle is an error that names them.
Result<std::vector<ChangeKind>> dependency_order(std::span<const KindRow* const> rows);
// dependency_order of every row.
const std::vector<ChangeKind>& load_order();
// A changed kind and, transitively, every kind that needs it, each once,
// in load order.
std::vector<ChangeKind> reload_order(ChangeKind changed);

}  // namespace hv::play
