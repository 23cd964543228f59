// The tool-call pass of a chat session: runs the model's calls against the
// game without waiting, records what they changed, answers the agent
// program with every result of a batch at once, and works off the reverts
// the user asked for between turns.

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/agent/wait_command.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"
#include "editor/chat/chat_session.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {

namespace {

constexpr std::string_view kDroppedCommand = "the game dropped the command";
// The wait thread only waits on its reply slot; a small stack serves it.
constexpr std::size_t kWaitThreadStack = std::size_t{512} << 10;

json::Value failed_reply(std::string text) {
  json::Value reply = json::Value::object();
  reply.set("ok", false);
  reply.set("error", std::move(text));
  return reply;
}

bool reply_ok(const json::Value& reply) {
  const json::Value* ok = reply.is_object() ? reply.find("ok") : nullptr;
  return ok && ok->as_bool();
}

json::Value reply_result(const json::Value& reply) {
  const json::Value* result = reply.is_object() ? reply.find("result") : nullptr;
  return result ? *result : json::Value();
}

// The reply, nothing yet, or the dropped slot's stand-in; `dropped` says
// which of the last two it was.
std::optional<json::Value> poll_reply(engine::OneShotReceiver<json::Value>& slot, bool* dropped = nullptr) {
  std::optional<json::Value> value;
  if (dropped) *dropped = false;
  switch (slot.poll(value)) {
    case engine::OneShotReceiver<json::Value>::State::Ready: return value;
    case engine::OneShotReceiver<json::Value>::State::Waiting: return std::nullopt;
    case engine::OneShotReceiver<json::Value>::State::Closed:
      if (dropped) *dropped = true;
      return failed_reply(std::string(kDroppedCommand));
  }
  return std::nullopt;
}

// A command the game ran whose parts did not all succeed (a batch says so
// by its "all_ok"): it stopped at the one that failed, or went on past it.
bool failed_part_way(const json::Value& reply) {
  if (!reply_ok(reply)) return false;
  const json::Value result = reply_result(reply);
  const json::Value* all_ok = result.is_object() ? result.find("all_ok") : nullptr;
  return all_ok && all_ok->is_bool() && !all_ok->as_bool();
}

// A failure the game itself answered to a call that may have done part of
// its work first, by its row. A script stopped at a breakpoint refuses every
// call before it runs.
bool failed_after_changing(const CommandInFlight& command, const json::Value& reply) {
  if (reply_ok(reply) || command.read_only || !command.row) return false;
  const json::Value* paused = reply.is_object() ? reply.find("paused") : nullptr;
  if (paused && paused->is_bool() && paused->as_bool()) return false;
  return engine::call_may_change_in_part(*command.row, command.args);
}

// Whether the reply leaves a change to review: the call changes things and
// succeeded, or failed after it may have changed some of them. A reply the
// game never sent (dropped, or not in time) tells nothing of what it did.
bool leaves_change(const CommandInFlight& command, const json::Value& reply, bool from_game) {
  if (command.read_only) return false;
  return reply_ok(reply) || (from_game && failed_after_changing(command, reply));
}

// An undo of several commands (a batch) is answered ok whether or not each
// of them ran: the first that failed fails the revert, and the commands
// before it, which did their part, leave the undo, so that asking again does
// only the rest.
std::optional<std::string> batch_undo_failure(ChangeRecord& change, const json::Value& reply) {
  if (!change.undo || change.undo->command != "batch" || !reply_ok(reply)) return std::nullopt;
  const json::Value result = reply_result(reply);
  const json::Value* all_ok = result.is_object() ? result.find("all_ok") : nullptr;
  if (!all_ok || !all_ok->is_bool() || all_ok->as_bool()) return std::nullopt;
  const json::Value* first = result.find("first_error");
  const json::Value* results = result.find("results");
  const std::size_t done = first && first->kind() == json::Kind::PosInt ? first->number().u : 0;
  std::string text = "the revert failed";
  if (results && results->is_array() && done < results->size())
    text = json::string_member((*results)[done], "error", text);
  if (json::Value* commands = change.undo->args.find("commands"); commands && commands->is_array()) {
    json::Value rest = json::Value::array();
    for (std::size_t i = done; i < commands->size(); ++i) rest.push_back((*commands)[i]);
    *commands = std::move(rest);
  }
  return text;
}

}  // namespace

// A row answered from the engine's events alone (wait) is served on a
// thread of its own, which asks the game for events while it waits; every
// other command goes to the simulation thread.
void ChatSession::send_command(const ChatContext& context, engine::AgentRequest request,
                               const engine::CommandRow* row) {
  std::shared_ptr<Channel<engine::AppMessage>> app = context.app;
  if (!app) return;
  if (!row || !row->events) {
    engine::send_request_via_app_channel(*app, std::move(request));
    return;
  }
  auto owned = std::make_shared<engine::AgentRequest>(std::move(request));
  const engine::EventsHandler events = row->events;
  auto started = spawn_detached(kWaitThreadStack, [owned, app, events] {
    set_thread_name("halvern-agent-wait");
    engine::RequestEventSource source(
        [app](engine::AgentRequest r) { engine::send_request_via_app_channel(*app, std::move(r)); });
    engine::AgentAnswer answer = events(owned->args, source);
    owned->reply.send(std::move(answer.body));
  });
  if (!started)
    std::fprintf(stderr, "%s could not start a thread: %s\n", owned->name.c_str(), started.error().message.c_str());
}

std::chrono::milliseconds ChatSession::command_limit(const engine::CommandRow* row, const json::Value& args) const {
  if (!row) return limits_.command;
  return std::max(limits_.command, std::chrono::ceil<std::chrono::milliseconds>(engine::call_time_limit(*row, args)));
}

namespace {

// The limit in whole seconds, as the failure's text states it.
std::int64_t limit_seconds_text(std::chrono::milliseconds limit) {
  return std::chrono::ceil<std::chrono::seconds>(limit).count();
}

}  // namespace

// A failed call's change is recorded as a successful one's would be, from
// what the game answered (a failure has no result), and marked as failed.
void ChatSession::add_change(const CommandInFlight& command, const json::Value& reply, const json::Value* snapshot) {
  ChangeRecord change =
      make_change_record(command.call, command.command, command.row, command.args, reply_result(reply), snapshot);
  change.call_failed = !reply_ok(reply) || failed_part_way(reply);
  changes.push_back(std::move(change));
}

void ChatSession::finish_call(std::size_t index, const ChatToolResult& result) {
  if (index >= transcript.size() || transcript[index].kind != EntryKind::Tool) return;
  ToolCall& call = transcript[index].call;
  ++finished_calls;
  call.state = result.is_error ? ToolCallState::Failed : ToolCallState::Done;
  call.result = cut_text(result.text, kShortResultChars);
  call.has_image = result.image.has_value();
  json::Value object = json::Value::object();
  object.set("id", call.id);
  object.set("text", cut_text(result.text, kResultTextLimit));
  if (result.is_error) object.set("is_error", true);
  if (result.image) object.set("image_png", *result.image);
  pending_results_.emplace_back(index, std::move(object));
}

void ChatSession::run_tool_calls(const ChatContext& context) {
  end_subagent_waits();

  if (snapshot_request_) {
    if (auto reply = poll_reply(snapshot_request_->second)) {
      snapshots_[snapshot_request_->first] = reply_ok(*reply) ? reply_result(*reply) : json::Value();
      snapshot_request_.reset();
    }
  }

  if (revert_in_flight_) {
    if (auto reply = poll_reply(revert_in_flight_->second)) {
      ChangeRecord& change = changes[revert_in_flight_->first];
      if (std::optional<std::string> failure = batch_undo_failure(change, *reply)) {
        change.state = ReviewState::Failed;
        change.revert_error = std::move(*failure);
      } else if (reply_ok(*reply)) {
        change.state = ReviewState::Reverted;
      } else {
        change.state = ReviewState::Failed;
        change.revert_error = json::string_member(*reply, "error", "the revert failed");
      }
      ++finished_calls;
      revert_in_flight_.reset();
    }
  }

  if (!revert_in_flight_ && !turn_running && in_flight_.empty() && !revert_queue.empty()) {
    std::size_t index = revert_queue.front();
    revert_queue.pop_front();
    if (index < changes.size() && changes[index].undo) {
      auto [request, reply] = engine::CommandRequest::make(changes[index].undo->command, changes[index].undo->args);
      send_command(context, std::move(request), nullptr);
      revert_in_flight_.emplace(index, std::move(reply));
    }
  }

  for (std::size_t i = 0; i < orphaned_.size();) {
    CommandInFlight& command = orphaned_[i];
    bool late = now() - command.sent > command.limit;
    bool dropped = false;
    auto reply = poll_reply(command.reply, &dropped);
    if (!reply && !late) {
      ++i;
      continue;
    }
    if (reply && leaves_change(command, *reply, !dropped)) {
      add_change(command, *reply, command.snapshot ? &*command.snapshot : nullptr);
      if (command.call < transcript.size() && transcript[command.call].kind == EntryKind::Tool) {
        transcript[command.call].call.state = reply_ok(*reply) ? ToolCallState::Done : ToolCallState::Failed;
      }
    }
    orphaned_.erase(orphaned_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  if (snapshot_request_ || revert_in_flight_) return;

  for (std::size_t i = 0; i < in_flight_.size();) {
    CommandInFlight& command = in_flight_[i];
    bool dropped = false;
    auto reply = poll_reply(command.reply, &dropped);
    if (!reply) {
      if (now() - command.sent <= command.limit) {
        ++i;
        continue;
      }
      dropped = true;
      reply = failed_reply("the game did not answer " + command.command + " in " +
                           std::to_string(limit_seconds_text(command.limit)) + " s");
    }
    CommandInFlight done = std::move(command);
    in_flight_.erase(in_flight_.begin() + static_cast<std::ptrdiff_t>(i));
    ChatToolResult result = host_->game_reply_to_tool_result(done.command, json::Value(done.picture_size), *reply);
    if (leaves_change(done, *reply, !dropped)) {
      std::optional<json::Value> snapshot;
      if (auto it = snapshots_.find(done.call); it != snapshots_.end()) {
        if (!it->second.is_null()) snapshot = std::move(it->second);
        snapshots_.erase(it);
      }
      add_change(done, *reply, snapshot ? &*snapshot : nullptr);
    }
    finish_call(done.call, result);
  }

  for (const auto& command : in_flight_) {
    if (!command.read_only) return;
  }

  for (std::size_t index : std::vector<std::size_t>(call_list_)) {
    if (index >= transcript.size() || transcript[index].kind != EntryKind::Tool) continue;
    ToolCallState s = transcript[index].call.state;
    if (s == ToolCallState::Asking) return;
    if (s != ToolCallState::Queued) continue;
    if (!start_call(index, context)) return;
  }

  if (call_list_.empty() || !in_flight_.empty() || !subagent_waits_.empty()) return;
  send_results(std::exchange(pending_results_, {}));
  call_list_.clear();
}

// Starts one queued call; false ends the pass.
bool ChatSession::start_call(std::size_t index, const ChatContext& context) {
  ToolCall& call = transcript[index].call;
  if (call.name == "subagent") {
    run_subagent_tool(index, call.input);
    return true;
  }
  if (call.name == "subagent_wait") {
    run_subagent_wait(index, call.input);
    return true;
  }
  bool read_only = host_->agent_call_is_read_only(call.name, call.input);
  CallPlan plan = host_->plan_agent_tool_call(call.name, call.input);
  if (auto* done = std::get_if<PlanDone>(&plan)) {
    finish_call(index, done->result);
    return true;
  }
  PlanSend& send_plan = std::get<PlanSend>(plan);
  if (read_only ? in_flight_.size() >= kReadOnlyCommandsAtOnce : !in_flight_.empty()) return false;
  // A plan names its command's row; one without (a host that does not know
  // the command) gets none of a row's rules.
  const engine::CommandRow* row = send_plan.row;
  // What the call is about to change is kept first, for its undo.
  if (!read_only && row && row->before && !snapshots_.contains(index)) {
    if (std::optional<engine::CommandCall> before = row->before(send_plan.args)) {
      auto [request, reply] = engine::CommandRequest::make(std::move(before->command), std::move(before->args));
      send_command(context, std::move(request), nullptr);
      snapshot_request_.emplace(index, std::move(reply));
      return false;
    }
  }
  // A call that named its entity otherwise than by id goes for just the
  // entity that was kept, so that its undo puts back what it changed.
  if (row && row->target_by_id)
    if (auto kept = snapshots_.find(index); kept != snapshots_.end() && !kept->second.is_null())
      send_plan.args = row->target_by_id(send_plan.args, kept->second);
  if (row && row->writes_path_file) {
    if (const json::Value* path = send_plan.args.find("path"); path && path->is_string()) {
      files_written.emplace_back(path->as_string());
    }
  }
  auto [request, reply] = engine::CommandRequest::make(send_plan.command, send_plan.args);
  send_command(context, std::move(request), row);
  call.state = ToolCallState::Running;
  CommandInFlight record;
  record.reply = std::move(reply);
  record.command = send_plan.command;
  record.row = row;
  record.limit = command_limit(row, send_plan.args);
  record.args = std::move(send_plan.args);
  record.picture_size = send_plan.picture_size;
  record.sent = now();
  record.call = index;
  record.read_only = read_only;
  in_flight_.push_back(std::move(record));
  return read_only;
}

}  // namespace hv::editor
