/*
 * Answers one decoded MCP request at a time: handle_method picks a handler by method name and
 * returns a result object or an RpcError for the caller to wrap in a reply. Tool calls pass
 * through tools_call, which checks the request's shape, to call_tool, which finds the tool and
 * runs it. Resources share one URI scheme: resources_list builds the addresses from skill names
 * and section titles, and resource_text takes them apart again, so the two must change together.
 */
#include "play/mcp/methods.h"

#include <array>

#include "json/text/writer.h"
#include "platform/text/quote.h"
#include "play/mcp/builtin_texts.h"
#include "play/mcp/catalogue.h"
#include "play/mcp/doc_topics.h"
#include "play/mcp/game_channel.h"
#include "play/mcp/mcp_tools.h"
#include "play/mcp/skills.h"
#include "play/mcp/tool_result.h"

namespace hv::play {

// The header's extern declaration gives this const external linkage; without it the name would be
// private to this source file.
const std::string_view kInstructionsOpening =
    "These tools reach a running game on 127.0.0.1 (port 7700 by default). Start with game_status. If no game "
    "answers, game_start {folder} opens one, and game_new makes a starter project. game_check loads a game without "
    "a window and lists its errors; game_test runs its playtests. docs {topic} reads the full reference; skill "
    "{name} reads a short guide for one kind of task.";

namespace {

// The first entry equals kLatestProtocolVersion, the answer to a version not listed here, so a
// newer version has to be added in both places.
constexpr std::array<std::string_view, 4> kProtocolVersions{"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

std::unexpected<RpcError> rpc_error(int code, std::string message) {
  return std::unexpected(RpcError{code, std::move(message)});
}

// Elements of an initializer list are const, so the values are copied into the object even where a
// caller moved them into the list.
json::Value obj(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [k, v] : members) out.set(k, v);
  return out;
}

// A missing key, a value of another type and params that are no object give the same empty view as
// an empty string does. The view is no copy, so params must outlive it.
std::string_view string_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.is_object() ? params.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string_view();
}

json::Value initialize(const json::Value& params) {
  std::string_view asked = string_param(params, "protocolVersion");
  std::string_view version = kLatestProtocolVersion;
  // A listed version is echoed and any other gets the latest: "2024-11-05" comes back as asked,
  // "2020-01-01" comes back as "2025-11-25". Taking v rather than asked keeps version pointing at
  // static text.
  for (std::string_view v : kProtocolVersions)
    if (asked == v) version = v;
  json::Value capabilities = obj({{"tools", obj({{"listChanged", false}})},
                                  {"resources", obj({{"listChanged", false}, {"subscribe", false}})},
                                  {"prompts", obj({{"listChanged", false}})}});
  std::string instructions(kInstructionsOpening);
  instructions += "\n\n";
  instructions += agent_manual_text();
  return obj({{"protocolVersion", version},
              {"capabilities", std::move(capabilities)},
              {"serverInfo", obj({{"name", "halvern-engine"}, {"title", "Halvern Engine"}, {"version", "0.1.0"}})},
              {"instructions", instructions}});
}

json::Value prompt_argument(std::string_view name, std::string_view description) {
  return obj({{"name", name}, {"description", description}, {"required", true}});
}

// The names and required arguments must match the branches of prompts_get, which spells them out
// again.
json::Value prompts_list() {
  json::Value prompts = json::Value::array();
  prompts.push_back(obj({{"name", "make_game"},
                         {"title", "Make a game"},
                         {"description", "Build a game from an idea with the Halvern Engine tools."},
                         {"arguments", json::Value::array({prompt_argument("folder", "The game folder"),
                                                           prompt_argument("idea", "What the game is")})}}));
  prompts.push_back(obj({{"name", "fix_errors"},
                         {"title", "Fix game errors"},
                         {"description", "Find and fix the running game's script and file errors."},
                         {"arguments", json::Value::array()}}));
  return obj({{"prompts", std::move(prompts)}});
}

std::expected<json::Value, RpcError> prompts_get(const json::Value& params) {
  const std::string_view name = string_param(params, "name");
  // Takes the place of missing or non-object arguments, so the lookups below need no null check.
  // It must live as long as arguments, a reference that may bind to it.
  json::Value none = json::Value::object();
  const json::Value* found = params.is_object() ? params.find("arguments") : nullptr;
  const json::Value& arguments = found && found->is_object() ? *found : none;
  std::string text;
  if (name == "fix_errors") {
    text =
        "Call errors and log on the running game (game_status first; game_start if none runs). For each error, read "
        "the file it names with read_file, fix the cause with write_file, and call errors again until it is empty. "
        "Then take a screenshot to confirm the game looks right.";
  } else if (name == "make_game") {
    const json::Value* folder = arguments.find("folder");
    // A folder of the wrong type is refused like a missing one, while an empty string passes. With
    // both arguments missing, the error names the folder.
    if (!folder || !folder->is_string()) return rpc_error(kInvalidParams, "make_game needs folder");
    const json::Value* idea = arguments.find("idea");
    if (!idea || !idea->is_string()) return rpc_error(kInvalidParams, "make_game needs idea");
    const std::string f(folder->as_string());
    text = "Make this game with Halvern Engine in " + f + ": " + std::string(idea->as_string()) +
           "\n\nMake it production-ready rather than a prototype: one polished loop that a player enjoys beats many "
           "rough features.\n\n"
           "1. If " + f + " has no game.json, call game_new with it. Then game_start it, and read docs with the topic "
           "\"Production-ready games\" before building.\n"
           "2. Work as the manual in the server instructions says: look first, try things live, keep them in files, "
           "and check every step.\n"
           "3. Write a playtest in tests/ for each thing the game must do.\n"
           "4. Finish with game_check and game_test passing, and say what was tested.";
  } else {
    return rpc_error(kInvalidParams, "unknown prompt " + quote(name));
  }
  json::Value message = obj({{"role", "user"}, {"content", obj({{"type", "text"}, {"text", text}})}});
  return obj({{"description", name}, {"messages", json::Value::array({std::move(message)})}});
}

json::Value resource(std::string_view uri, std::string_view name, std::string_view title) {
  return obj({{"uri", uri}, {"name", name}, {"title", title}, {"mimeType", "text/markdown"}});
}

json::Value resources_list() {
  json::Value list = json::Value::array();
  json::Value whole = resource("halvern://docs/agents.md", "agents.md", "Building games with an AI agent");
  whole.set("description", "The whole reference: project files, scenes, scripts, commands, the editor.");
  list.push_back(std::move(whole));
  json::Value manual = resource("halvern://docs/agent-manual.md", "agent-manual.md", "Agent manual");
  manual.set("description", "The short manual: facts, how to work, what to avoid.");
  list.push_back(std::move(manual));
  for (const Skill& s : list_skills()) {
    json::Value r = resource("halvern://skills/" + s.name, "skill-" + s.name, "Skill: " + s.name);
    r.set("description", s.description);
    list.push_back(std::move(r));
  }
  for (const DocTopic& t : doc_topics()) {
    // resource_text applies the same level test; a topic let through in one place alone would be
    // listed but unreadable, or readable but unlisted.
    if (t.level != 2) continue;
    // The slug is the section's address and is worked out again from the title on reading, so a
    // changed title changes the URI.
    const std::string slug = tool_slug(t.title);
    list.push_back(resource("halvern://docs/" + slug, slug, t.title));
  }
  return obj({{"resources", std::move(list)}});
}

// Both fixed documents share the docs prefix with the sections, so they are matched by their full
// URI first; otherwise their file names would be looked up as slugs.
std::optional<std::string> resource_text(std::string_view uri) {
  if (uri == "halvern://docs/agent-manual.md") return std::string(agent_manual_text());
  if (uri == "halvern://docs/agents.md") return std::string(reference_text());
  constexpr std::string_view kSkills = "halvern://skills/";
  constexpr std::string_view kDocs = "halvern://docs/";
  if (uri.starts_with(kSkills)) {
    std::string_view rest = uri.substr(kSkills.size());
    // A URI that ends at the prefix, or has nothing but blanks after it, names no skill and is
    // turned away before read_skill is asked.
    if (rest.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    auto text = read_skill(list_skills(), rest);
    if (!text) return std::nullopt;
    return *text;
  }
  if (uri.starts_with(kDocs)) {
    std::string_view slug = uri.substr(kDocs.size());
    const std::vector<DocTopic> topics = doc_topics();
    // Of two sections with equal slugs the earlier one answers.
    for (std::size_t i = 0; i < topics.size(); ++i)
      if (topics[i].level == 2 && tool_slug(topics[i].title) == slug) return topic_subtree(topics, i);
  }
  return std::nullopt;
}

// A missing or non-string uri arrives as an empty one, matches nothing and gets the same not-found
// error as an unknown address.
std::expected<json::Value, RpcError> resources_read(const json::Value& params) {
  const std::string_view uri = string_param(params, "uri");
  auto text = resource_text(uri);
  if (!text) return rpc_error(kResourceNotFound, "resource not found: " + std::string(uri));
  json::Value entry = obj({{"uri", uri}, {"mimeType", "text/markdown"}, {"text", *text}});
  return obj({{"contents", json::Value::array({std::move(entry)})}});
}

// Runs the tool on the calling thread. run_mcp_server gives single command calls to workers, so it
// sends here the rest: tools that send no command, malformed calls and the elements of a batch.
std::expected<json::Value, RpcError> tools_call(McpServer& server, const json::Value& params) {
  const json::Value* name = params.is_object() ? params.find("name") : nullptr;
  if (!name || !name->is_string()) return rpc_error(kInvalidParams, "tools/call needs a tool name");
  json::Value args = json::Value::object();
  // A found name proves that params is an object, so find needs no second check. An explicit null
  // counts as no arguments; a list or a number is refused.
  if (const json::Value* a = params.find("arguments"); a && !a->is_null()) {
    if (!a->is_object()) return rpc_error(kInvalidParams, "arguments must be an object, not " + json::to_text(*a));
    args = *a;
  }
  // An empty result means that no tool has the name. Whatever a tool that ran returns, a report of
  // its own failure included, goes back as a result and not as an RpcError.
  auto result = call_tool(server, name->as_string(), args);
  if (!result) return rpc_error(kInvalidParams, "unknown tool " + quote(name->as_string()));
  return std::move(*result);
}

}  // namespace

// The server's own tools are tried first, so one that shares a builtin command's name hides it.
// worker_job in server.cpp uses the same order; if they differed, a call could run differently
// alone and in a batch.
std::optional<json::Value> call_tool(McpServer& server, std::string_view name, const json::Value& args) {
  if (const McpTool* tool = find_mcp_tool(name)) return tool->run(server, args);
  if (find_builtin_command(name, *server.commands)) return run_command_tool(server.port, *server.commands, name, args);
  return std::nullopt;
}

std::expected<json::Value, RpcError> handle_method(McpServer& server, std::string_view method,
                                                   const json::Value& params) {
  // Params that are a list, null or a scalar are read as an empty object, so a handler reports the
  // missing member.
  static const json::Value kNoParams = json::Value::object();
  const json::Value& p = params.is_object() ? params : kNoParams;
  if (method == "ping") return json::Value::object();
  if (method == "initialize") return initialize(p);
  if (method == "tools/list") return obj({{"tools", build_tool_catalogue(*server.commands, list_skills())}});
  if (method == "tools/call") return tools_call(server, p);
  if (method == "prompts/list") return prompts_list();
  if (method == "prompts/get") return prompts_get(p);
  if (method == "resources/list") return resources_list();
  // An empty list answers a client that asks for templates, where leaving the method out would
  // give it a method-not-found error.
  if (method == "resources/templates/list") return obj({{"resourceTemplates", json::Value::array()}});
  if (method == "resources/read") return resources_read(p);
  return rpc_error(kMethodNotFound, "method not found: " + std::string(method));
}

}  // namespace hv::play
