#pragma once
// A toy engine for live-session tests: entities with a name, a position and
// a colour, ids counted up from a start of its own so that two engines
// number alike entities differently, and the autosave file the join moves
// the scene through. The scene text, as a real one, names no ids; it holds
// where the editor's camera looks from, which is each engine's own.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "editor/collab/live_session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"

namespace hv::editor::testing {

struct ToyEntity {
  std::string name;
  Vec3f position{};
  std::string color;
  bool operator==(const ToyEntity&) const = default;
};

struct ToyEngine {
  std::map<std::uint64_t, ToyEntity> entities;
  std::uint64_t next_id = 1;
  std::uint64_t next_request = 1;
  Vec3f camera{};

  json::Value list() const {
    json::Value ents = json::Value::array();
    for (const auto& [id, e] : entities) {
      json::Value o = json::Value::object();
      o.set("id", id);
      o.set("name", e.name);
      o.set("position", vec3_json(e.position));
      if (!e.color.empty()) o.set("color", e.color);
      ents.push_back(std::move(o));
    }
    json::Value r = json::Value::object();
    r.set("entities", std::move(ents));
    return r;
  }
  std::string scene_text() const {
    const json::Value listed = list();
    json::Value ents = json::Value::array();
    for (json::Value e : listed.find("entities")->items()) {
      e.erase("id");
      ents.push_back(std::move(e));
    }
    json::Value scene = json::Value::object();
    scene.set("camera", vec3_json(camera));
    scene.set("entities", std::move(ents));
    return json::to_text(scene);
  }

  // One command's result, as the engine would answer it.
  json::Value execute(std::string_view name, const json::Value& args, const std::filesystem::path& folder) {
    json::Value result = json::Value::object();
    const std::string path = ".halvern/autosave/live.json";
    if (name == "list") return list();
    if (name == "autosave") {
      const std::string_view action = args.find("action")->as_string();
      if (action == "save") {
        std::filesystem::create_directories(folder / ".halvern/autosave");
        std::ofstream(folder / path) << scene_text();
      } else if (action == "restore") {
        entities.clear();
        const json::Value scene = *json::parse(*read_file(folder / path));
        for (const json::Value& e : scene.find("entities")->items()) {
          ToyEntity entity{std::string(json::string_member(e, "name")), *vec3_from_json(e.find("position")),
                           std::string(json::string_member(e, "color"))};
          entities[next_id++] = std::move(entity);
        }
      }
      result.set("path", path);
    } else if (name == "spawn") {
      const std::uint64_t id = next_id++;
      entities[id] = {std::string(json::string_member(args, "name")), {0, 0, 0}, {}};
      result.set("id", id);
    } else if (name == "set") {
      auto it = entities.find(args.find("id")->number().u);
      if (it != entities.end()) {
        if (const json::Value* pos = args.find("position")) it->second.position = *vec3_from_json(pos);
        if (const json::Value* color = args.find("color")) it->second.color = std::string(color->as_string());
      }
    } else if (name == "remove") {
      if (const json::Value* id = args.find("id")) entities.erase(id->number().u);
      if (const json::Value* ids = args.find("ids")) {
        for (const json::Value& id : ids->items()) entities.erase(id.number().u);
      }
    }
    return result;
  }

  // The session's queued commands run as the editor runs them (ids
  // translated first, one awaited answer at a time), each answered at once.
  void run(LiveSession& s, const std::filesystem::path& folder) {
    while (!s.command_queue.empty() && !s.awaited_request) {
      LiveCommand c = std::move(s.command_queue.front());
      s.command_queue.pop_front();
      if (c.from && !s.map_entity_ids(*c.from, c.name, c.args)) continue;
      const std::uint64_t request = next_request++;
      if (purpose_is_awaited(c.purpose.kind)) s.awaited_request = request;
      if (c.purpose.kind == LivePurposeKind::Plain) {
        json::Value m = c.purpose.message;
        m.set("seq", ++s.seq_counter);
        if (json::Value* args = m.find("args"); args && c.from) s.map_entity_ids(*c.from, c.name, *args);
        s.send_to(std::nullopt, std::move(m));
      }
      if (c.purpose.kind == LivePurposeKind::SaveForJoiner) {
        json::Value begin = json::Value::object();
        begin.set("kind", "snap_begin");
        begin.set("epoch", c.purpose.epoch);
        s.send_to(c.purpose.peer, std::move(begin));
      }
      s.purposes[request] = c.purpose;
      json::Value answer = json::Value::object();
      answer.set("ok", true);
      answer.set("result", execute(c.name, c.args, folder));
      handle_live_answer(&s, answer, request, {});
    }
  }
};

}  // namespace hv::editor::testing
