// The data table loader: data/ files into the engine's tables, their
// references checked against the tables and the loaded content, the rows
// made script values once, and the item rules of inventories derived from
// the table "items".

#include "engine/core/engine.h"
#include "engine/quests/inventory.h"
#include "engine/tables/table_file.h"
#include "play/branding/table_reference.h"
#include "play/game/content_entries.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/script/host_records.h"
#include "play/script/script_errors.h"
#include "play/script/value_json.h"

namespace hv::play {
namespace {

// The ids in row order as a script array, and each row as a script table
// under its id.
luau::VmResult<DataTableEntry> table_views(luau::Vm& vm, const engine::TableFile& table) {
  json::Value ids = json::Value::array();
  luau::Value rows = vm.new_table();
  for (const engine::TableRow& row : table.rows) {
    ids.push_back(row.id);
    json::Value values = json::Value::object();
    for (const auto& [field, value] : row.values) values.set(field, value);
    luau::VmResult<luau::Value> converted = json_to_lua(vm, values);
    if (!converted) return std::unexpected(converted.error());
    if (auto set = vm.raw_set(rows, luau::Value::string(row.id), *converted); !set)
      return std::unexpected(set.error());
  }
  luau::VmResult<luau::Value> id_list = json_to_lua(vm, ids);
  if (!id_list) return std::unexpected(id_list.error());
  return DataTableEntry{std::move(*id_list), std::move(rows)};
}

}  // namespace

void Game::load_data_tables(engine::Engine& engine) {
  engine::Tables fresh;
  std::vector<std::string> errors = read_content_entries(
      folder, "data",
      [&](const ContentEntry& entry, const std::string& text) -> Status {
        auto table = engine::parse_table_file(entry.file_label, text);
        if (!table) return fail(table.error().text());
        fresh.insert(entry.asset_name, std::move(*table));
        return {};
      },
      // A broken table keeps its last good version, and references into it
      // are checked against that.
      [&](const std::string& name) {
        if (auto kept = engine.tables.lookup(name)) fresh.insert(name, **kept);
      });
  for (std::string& error : errors) report_error(std::move(error));

  TableReferenceSources sources;
  sources.models.insert(model_list.begin(), model_list.end());
  for (const auto& [name, file] : model_maps.files) sources.models.insert(name);
  sources.sounds.insert(sound_names.begin(), sound_names.end());
  sources.language = engine.language;
  sources.project = folder;
  for (const engine::TableError& error : engine::check_table_refs(fresh, make_table_reference_check(std::move(sources))))
    report_error(error.text());

  std::unordered_map<std::string, DataTableEntry> views;
  for (const auto& [name, table] : fresh.all()) {
    luau::VmResult<DataTableEntry> made = table_views(script_host.vm, table);
    if (!made) {
      report_error("data/" + name + ".json: " + script_error_text(made.error()));
      continue;
    }
    views.emplace(name, std::move(*made));
  }
  *host_record(script_host.vm).data_row_cache.write() = std::move(views);

  std::vector<std::string> item_errors;
  {
    auto state = script_host.state->write();
    if (auto items = fresh.lookup(engine::kItemsTable)) {
      engine::ItemRules rules = engine::read_item_rules(**items);
      item_errors = std::move(rules.errors);
      for (std::string& dropped : state->inventory.replace_item_defs(std::move(rules.items), std::move(rules.order)))
        item_errors.push_back(std::move(dropped));
    } else {
      state->inventory.item_defs.reset();
      state->inventory.item_order.clear();
    }
  }
  for (std::string& error : item_errors) report_error(std::move(error));
  engine.tables = std::move(fresh);
}

namespace {
constexpr FolderClaim kDataTablesFolders[] = {{"data"}};
// The references of a table's rows are checked against these: models,
// sounds, images and the default language's keys.
constexpr ChangeKind kDataTablesNeeds[] = {ChangeKind::Models, ChangeKind::Sounds, ChangeKind::TexturesAndMaterials,
                                           ChangeKind::Translations};
}  // namespace

extern const KindRow kDataTablesRow{
    .kind = ChangeKind::DataTables,
    .name = "data tables",
    .folders = kDataTablesFolders,
    .line = "Reloading data tables",
    .load = [](const KindLoad& l) { l.game.load_data_tables(l.engine); },
    .needs = kDataTablesNeeds,
};

}  // namespace hv::play
