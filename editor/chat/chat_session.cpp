/*
 * Runs one agent conversation through a helper process that exchanges one JSON message per line.
 * poll_helper drives it: it reads the helper's output, hands lines to handle_helper_line, polls
 * the subagents and then runs tool calls. send_user opens a turn, which stays open until a "done"
 * message, a restart or the loss of the helper. Tool calls, queued messages and results refer to
 * entries by their index in transcript, so new entries go at the end and send_reset clears those
 * lists together with it. The methods here take log_mutex_ before they touch log_.
 */
#include "editor/chat/chat_session.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "platform/text/white_space.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSimpleReplies =
    "<reply_mode>\nSimple. This person has never written code. Say what you made and what they will see or do in "
    "the game, in everyday words. Name a file, script or setting only when they need it, and say what it is the "
    "first time, for example \"`player.luau`, the script that moves the player\". Leave out code blocks, function "
    "names and field names unless they ask for them. Explain a term the first time you use it. Keep a reply to a "
    "few short sentences plus a short list of what changed. When they must do something, give numbered steps with "
    "the exact names of buttons and menus.\n</reply_mode>";
constexpr std::string_view kTechnicalReplies =
    "<reply_mode>\nTechnical. This person writes code. Be exact and brief: name files, entities, functions, fields "
    "and values in `code`, show the key lines when they help, give real numbers (sizes, counts, timings) and say "
    "why you picked an approach when it is not obvious. Do not explain basic programming terms.\n</reply_mode>";
// Goes into a subagent's system prompt where the main agent gets the subagent tools instead, so a
// subagent is told its limits and is not offered the two tools below.
constexpr std::string_view kSubagentBlock =
    "<subagent>\nYou are a subagent. The main agent gave you one part of the work in the user message. Do only that "
    "part and touch only the files it names or needs: other agents edit other files at the same time. Do not load "
    "another scene. Start building at once: the task holds what you need, so load no skills and look up only a "
    "function you have not used, one `docs` call per question. When done, reply in a few lines: what you made or "
    "changed, the files, and anything left or broken.\n</subagent>";

json::Value string_property(std::string_view description) {
  json::Value p = json::Value::object();
  p.set("type", "string");
  p.set("description", description);
  return p;
}

json::Value tool_object(std::string_view name, std::string_view description, json::Value properties,
                        std::vector<std::string_view> required) {
  json::Value schema = json::Value::object();
  schema.set("type", "object");
  schema.set("properties", std::move(properties));
  if (!required.empty()) {
    json::Value list = json::Value::array();
    for (auto r : required) list.push_back(r);
    schema.set("required", std::move(list));
  }
  json::Value tool = json::Value::object();
  tool.set("name", name);
  tool.set("description", description);
  tool.set("input_schema", std::move(schema));
  return tool;
}

// The two tools the main agent gets on top of the host's. tool_calls_arrive knows them by name and
// queues them without asking, so a renamed tool must be renamed there too.
json::Value subagent_tools() {
  json::Value start = json::Value::object();
  start.set("name", string_property("Short name the user sees, such as Terrain or UI."));
  start.set("task", string_property("The whole task: the goal, the files it owns, the names and values it must "
                                    "match, and how to check it. It cannot see your conversation."));
  start.set("model", string_property("Model id from the picker, such as cursor-cli:grok-4.7-medium or "
                                     "claude-code:sonnet. Default: your own model."));
  json::Value names = json::Value::object();
  names.set("type", "array");
  names.set("items", json::Value::object());
  names["items"].set("type", "string");
  names.set("description", "Only these subagents. Default: every one whose reply you have not read.");
  json::Value wait = json::Value::object();
  wait.set("names", std::move(names));
  json::Value tools = json::Value::array();
  tools.push_back(tool_object(
      "subagent",
      "Start a subagent: another agent with your tools that works on one part of the work in parallel with you, "
      "shown to the user by name with its own caret colour. Use it for two or more independent parts that each "
      "take many steps and touch different files, such as a terrain script and a UI script. Give each one exact "
      "files to own; never give two the same file. Small parts are faster done yourself. Returns at once; call "
      "subagent_wait for the replies. A name that finished before gets the task as a follow-up and keeps what it "
      "learned.",
      std::move(start), {"name", "task"}));
  tools.push_back(tool_object("subagent_wait",
                              "Wait for subagents to finish, up to 45 seconds per call, and get their replies and "
                              "the files they wrote. Call it again while any is still working; you may do other "
                              "work in between.",
                              std::move(wait), {}));
  return tools;
}

std::string sign_in_name(std::string_view provider) {
  return provider == "claude-code" ? "Claude Code" : "Cursor CLI";
}

// A tool call as the helper reports it: its id, name and input (an empty
// object when it gives none).
ChatEntry tool_call_entry(const json::Value& call) {
  ChatEntry entry;
  entry.kind = EntryKind::Tool;
  entry.call.id = json::string_member(call, "id");
  entry.call.name = json::string_member(call, "name");
  const json::Value* input = call.is_object() ? call.find("input") : nullptr;
  entry.call.input = input ? *input : json::Value::object();
  return entry;
}

}  // namespace

std::string_view tool_call_state_name(ToolCallState state) {
  switch (state) {
    case ToolCallState::Asking: return "Asking";
    case ToolCallState::Queued: return "Queued";
    case ToolCallState::Running: return "Running";
    case ToolCallState::Done: return "Done";
    case ToolCallState::Failed: return "Failed";
    case ToolCallState::Denied: return "Denied";
    case ToolCallState::Dropped: return "Dropped";
  }
  return "Dropped";
}

// The host must not be null, since it is asked for the logs folder here. log_ is built from host_
// and clock_, so these must be declared before it: members are set up in order of declaration. A
// null clock is replaced with a plain ChatClock.
ChatSession::ChatSession(std::shared_ptr<const AgentHost> host, std::shared_ptr<const ChatClock> clock,
                         ChatLimits limits)
    : host_(std::move(host)),
      clock_(clock ? std::move(clock) : std::make_shared<const ChatClock>()),
      limits_(limits),
      log_(host_->agent_logs_folder(), clock_) {}

// models must hold at least one entry: on an empty list size() - 1 wraps to the largest value and
// the index falls outside. A model_index past the end reads as the last model.
const Model& ChatSession::chosen_model() const { return models[std::min(model_index, models.size() - 1)]; }

std::string ChatSession::billing_label() const {
  return editor::billing_label(chosen_model().id, api_key_source, cursor_key_source);
}

void ChatSession::start_agent_helper() {
  // A helper is started from Off alone, so repeated calls do nothing while one runs, and a failed
  // start is not tried again until restart_helper clears the state.
  if (state.kind != HelperState::Kind::Off) return;
  fs::path program;
  if (const char* env = std::getenv("HALVERN_AGENT_HELPER")) {
    program = env;
  } else {
    auto self = hv::program_path();
    if (!self || !self->has_parent_path()) {
      state = {HelperState::Kind::Failed, "could not find the engine's own folder"};
      return;
    }
    program = self->parent_path() / "halvern-agent";
  }
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) {
    state = {HelperState::Kind::Failed,
             program.string() + " is missing. Build it with: cmake --build build --target halvern-agent && cp "
                                "build/apps/halvern-agent " +
                 program.string() + " (from the repository root)."};
    return;
  }
  HelperLimits helper_limits;
  helper_limits.grace = limits_.helper_grace;
  auto helper = HelperProcess::spawn(program, {}, helper_limits);
  if (!helper) {
    state = {HelperState::Kind::Failed, "starting " + program.string() + " failed: " + helper.error().message};
    return;
  }
  // The old process object goes before the new one takes its place. output_ended_ is cleared below
  // so that an earlier helper's end does not count against this one.
  helper_.reset();
  helper_.emplace(std::move(*helper));
  state = {HelperState::Kind::Starting, {}};
  helper_started_ = now();
  output_ended_.reset();
}

void ChatSession::send(const json::Value& message) {
  // Without a helper the message is dropped, and not logged either. The lock covers the log alone
  // and is released before the write to the helper.
  if (!helper_) return;
  {
    std::lock_guard lock(log_mutex_);
    log_.log_outgoing(message);
  }
  helper_->write_line(json::to_text(message));
}

// Ends a session's helper that cannot go on. Unfinished calls are dropped, a running turn's length
// is kept as if it had ended, and messages not yet delivered go back to the composer so that the
// user can send them again.
void ChatSession::fail_helper(std::string message) {
  helper_.reset();
  state = {HelperState::Kind::Failed, std::move(message)};
  abandon_turn();
  if (turn_running) {
    if (turn_started) {
      auto took = now() - *turn_started;
      last_turn_took = took.count() < 0 ? std::chrono::nanoseconds(0) : took;
    } else {
      last_turn_took.reset();
    }
  }
  turn_running = false;
  cancelling = false;
  requeue_unsent();
}

std::string ChatSession::helper_stopped_text() const {
  const bool has_last = !error_tail.empty() && !error_tail.back().empty();
  return has_last ? "the helper stopped: " + error_tail.back() : "the helper stopped";
}

void ChatSession::poll_helper(const ChatContext& context) {
  // At most kEventsPerPoll events are taken per call, so a flood of output cannot hold up the
  // caller. helper_ is tested again each round because handling a line can destroy it, as a
  // "ready" with another protocol version does.
  for (std::size_t n = 0; helper_ && n < kEventsPerPoll; ++n) {
    HelperEvent event;
    HelperPoll got = helper_->try_event(event);
    if (got == HelperPoll::Nothing) break;
    if (got == HelperPoll::Event && event.kind == HelperEvent::Kind::Stdout) {
      handle_helper_line(event.line);
      continue;
    }
    if (got == HelperPoll::Event && event.kind == HelperEvent::Kind::Stderr) {
      error_tail.push_back(std::move(event.line));
      if (error_tail.size() > kErrorTailLines) error_tail.erase(error_tail.begin());
      continue;
    }
    // A helper that writes its error and exits has its output end before
    // the error line is read: it counts as stopped once its error output
    // has ended too, or a moment after.
    if (got == HelperPoll::Event && event.kind == HelperEvent::Kind::StdoutClosed) {
      if (!output_ended_) output_ended_ = now();
      continue;
    }
    // Anything not handled above counts as the helper having stopped. Error lines read before it
    // are in error_tail by now, so the message can quote the last one.
    fail_helper(helper_stopped_text());
  }
  if (helper_ && output_ended_ && now() - *output_ended_ > kErrorOutputGrace) fail_helper(helper_stopped_text());
  if (state.kind == HelperState::Kind::Starting && helper_ && helper_started_ &&
      now() - *helper_started_ > limits_.ready) {
    fail_helper("the helper did not say it was ready within 30 s");
  }
  for (auto& sub : subagents) {
    // Subagents are polled by this same method, and the calls they finish are added to this
    // session's count as a difference: a subagent that goes from 5 to 7 adds 2.
    std::uint64_t before = sub.session->finished_calls;
    sub.session->poll_helper(context);
    ChatSession& s = *sub.session;
    if (s.state.kind == HelperState::Kind::Ready && !s.turn_running && sub.pending_task) {
      // The mark is taken before send_user appends the task, so it points at the task's own
      // message. The task travels through the composer because that is where send_user reads its
      // text.
      sub.mark = s.transcript.size();
      s.composer = std::move(*sub.pending_task);
      sub.pending_task.reset();
      s.send_user({});
      sub.read = false;
    }
    finished_calls += s.finished_calls - before;
  }
  // Comes last, so that calls which arrived above are already listed in this same poll.
  run_tool_calls(context);
}

// Gives false and leaves the composer alone when there is nothing to send, the helper is not ready
// or the line would be too long. The model gets the text with the attachments' contents; the
// transcript keeps the text and the attachment labels.
bool ChatSession::send_user(const std::vector<AttachmentPart>& attachments) {
  std::string text(trim_white_space(composer));
  if (text.empty() && attachments.empty()) return false;
  if (state.kind != HelperState::Kind::Ready) return false;
  std::string full = text;
  for (const auto& a : attachments) full += "\n\n" + a.content;
  // A provisional number: message_counter moves on only after the size check below, so a refused
  // message uses up no id. The 1 added in that check leaves room for the line end.
  const std::uint64_t id = message_counter + 1;
  json::Value message = json::Value::object();
  message.set("id", id);
  message.set("text", full);
  message.set("type", "user");
  // The agent program ends on a line it cannot read whole.
  if (json::to_text(message).size() + 1 > kAgentLineBytes) {
    add_entry(EntryKind::Error, "this message is over 32 MiB with its attachments, more than the agent program "
                                "reads; remove an attachment or shorten the text");
    return false;
  }
  message_counter = id;
  composer.clear();
  if (turn_running) {
    // transcript.size() is the index this message's entry gets when it is appended below, so
    // nothing else may be appended in between.
    queued.push_back({id, transcript.size(), text});
  } else {
    turn_running = true;
    turn_started = now();
    last_turn_took.reset();
  }
  ChatEntry entry;
  entry.kind = EntryKind::User;
  entry.text = text;
  for (const auto& a : attachments) entry.labels.push_back(a.label);
  transcript.push_back(std::move(entry));
  send(message);
  return true;
}

std::optional<std::size_t> ChatSession::first_asking_call() const {
  for (std::size_t i : call_list_) {
    if (i < transcript.size() && transcript[i].kind == EntryKind::Tool &&
        transcript[i].call.state == ToolCallState::Asking)
      return i;
  }
  return std::nullopt;
}

void ChatSession::send_cancel() {
  if (turn_running) {
    // The order matters: results are gathered while call_list_ and pending_results_ are still
    // filled, then the cancel goes out, and abandon_turn empties both. The turn stays running with
    // cancelling set until "done" arrives, and calls that come in meanwhile are dropped.
    send_results_at_cancel();
    json::Value message = json::Value::object();
    message.set("type", "cancel");
    send(message);
    abandon_turn();
    cancelling = true;
  }
  // Happens without a running turn too, so subagents can be stopped while the main agent is idle.
  // Clearing the pending task keeps poll_helper from sending it later.
  for (auto& sub : subagents) {
    sub.pending_task.reset();
    sub.session->send_cancel();
  }
}

// The calls out when the user stops a turn are answered first, so that the
// model hears which of them ran and which changed the game while stopped.
void ChatSession::send_results_at_cancel() {
  if (call_list_.empty()) return;
  std::vector<std::pair<std::size_t, json::Value>> results = pending_results_;
  for (std::size_t index : call_list_) {
    if (index >= transcript.size() || transcript[index].kind != EntryKind::Tool) continue;
    if (std::ranges::any_of(results, [&](const auto& r) { return r.first == index; })) continue;
    const ToolCall& call = transcript[index].call;
    // Only a running call that is not read-only may have changed something; queued, asking and
    // read-only ones are reported as not run.
    const bool changing_as_stopped =
        call.state == ToolCallState::Running && !host_->agent_call_is_read_only(call.name, call.input);
    json::Value result = json::Value::object();
    result.set("id", call.id);
    result.set("text", changing_as_stopped
                           ? "stopped while it ran: the user cancelled the turn, and its change may have been made"
                           : "not run: the user cancelled the turn");
    result.set("is_error", true);
    results.emplace_back(index, std::move(result));
  }
  send_results(std::move(results));
}

void ChatSession::send_results(std::vector<std::pair<std::size_t, json::Value>> results) {
  std::vector<json::Value> sorted = sort_results_by_call(std::move(results));
  cap_result_texts(sorted);
  json::Value list = json::Value::array();
  for (auto& r : sorted) list.push_back(std::move(r));
  json::Value message = json::Value::object();
  message.set("results", std::move(list));
  message.set("type", "tool_results");
  send(message);
}

void ChatSession::send_login() {
  if (!sign_in || sign_in->stage == SignInState::Stage::Waiting) return;
  json::Value message = json::Value::object();
  message.set("provider", sign_in->provider);
  message.set("type", "login");
  send(message);
}

void ChatSession::send_config() {
  if (state.kind != HelperState::Kind::Ready) return;
  // A turn keeps the settings it began with. The change is noted, and end_turn calls back here.
  if (turn_running) {
    config_pending = true;
    return;
  }
  config_pending = false;
  if (!cached_tools_) cached_tools_ = host_->agent_tool_descriptions();
  json::Value tools = *cached_tools_;
  std::string system = host_->agent_system_prompt();
  system += "\n\n";
  system += technical_replies ? kTechnicalReplies : kSimpleReplies;
  if (is_subagent) {
    system += "\n\n";
    system += kSubagentBlock;
  } else {
    const json::Value extra = subagent_tools();
    for (const auto& tool : extra.items()) tools.push_back(tool);
  }
  json::Value message = json::Value::object();
  message.set("type", "config");
  message.set("model", chosen_model().id);
  message.set("system", system);
  message.set("tools", std::move(tools));
  message.set("web", web);
  if (effort != 0) message.set("effort", effort_value(effort));
  send(message);
}

void ChatSession::send_reset() {
  // Refused during a turn or a revert, as both work with lists that are emptied below.
  if (turn_running || revert_in_flight_) return;
  transcript.clear();
  queued.clear();
  not_sent.clear();
  changes.clear();
  snapshots_.clear();
  snapshot_request_.reset();
  in_flight_.clear();
  orphaned_.clear();
  call_list_.clear();
  pending_results_.clear();
  subagent_waits_.clear();
  revert_queue.clear();
  last_turn_took.reset();
  // Finished subagents go; the others keep working but count as read, since the new conversation
  // did not start them.
  std::erase_if(subagents, [](const Subagent& s) { return s.is_finished(); });
  for (auto& sub : subagents) sub.read = true;
  json::Value message = json::Value::object();
  message.set("type", "reset");
  send(message);
}

// Subagents get the same setting. Turning it on also releases the calls that wait for an answer;
// turning it off takes back nothing already queued. Streamed text is flushed to the log first, so
// this record stands after the text that came before it.
void ChatSession::set_allow_all(bool on) {
  for (auto& sub : subagents) sub.session->set_allow_all(on);
  allow_all = on;
  {
    std::lock_guard lock(log_mutex_);
    log_.flush_pending();
    json::Value fields = json::Value::object();
    fields.set("on", on);
    log_.write_record("allow_all", fields);
  }
  if (!on) return;
  for (std::size_t i : call_list_) {
    if (i < transcript.size() && transcript[i].kind == EntryKind::Tool &&
        transcript[i].call.state == ToolCallState::Asking) {
      transcript[i].call.state = ToolCallState::Queued;
    }
  }
}

void ChatSession::revert_all() {
  if (turn_running) return;
  // Goes from the newest back, so a later change is undone before the one it may build on: three
  // changes queue as 2, 1, 0. Changes that have no undo, or are neither pending nor failed, are
  // passed over. With no changes the body does not run.
  for (std::size_t i = changes.size(); i-- > 0;) {
    ChangeRecord& c = changes[i];
    if (c.undo && (c.state == ReviewState::Pending || c.state == ReviewState::Failed)) {
      c.state = ReviewState::Reverting;
      revert_queue.push_back(i);
    }
  }
}

void ChatSession::answer_tool_call(std::size_t index, bool allow) {
  // A second answer to the same call, or one that comes after the turn was abandoned, finds
  // another state and does nothing.
  if (index >= transcript.size() || transcript[index].kind != EntryKind::Tool ||
      transcript[index].call.state != ToolCallState::Asking) {
    return;
  }
  ToolCall& call = transcript[index].call;
  call.state = allow ? ToolCallState::Queued : ToolCallState::Denied;
  {
    std::lock_guard lock(log_mutex_);
    log_.flush_pending();
    json::Value fields = json::Value::object();
    fields.set("id", call.id);
    fields.set("allow", allow);
    log_.write_record("answer", fields);
  }
  if (allow) return;
  // The transcript shows a short word while the model gets an instruction. The result waits in
  // pending_results_ and is not sent here.
  call.result = "Denied.";
  json::Value result = json::Value::object();
  result.set("id", call.id);
  result.set("text", "The user denied this call. Do not try it another way; ask what they want instead.");
  result.set("is_error", true);
  pending_results_.emplace_back(index, std::move(result));
}

// Moves the named messages from the queue into the composer, in queue order, with what the user
// has typed since at the end: "a" and "b" with "c" in the composer become one text with blank
// lines between them. Their transcript entries stay and are listed in not_sent.
void ChatSession::take_back_messages(const std::vector<std::uint64_t>& ids) {
  std::vector<std::string> texts;
  std::vector<QueuedMessage> kept;
  for (auto& m : queued) {
    if (std::find(ids.begin(), ids.end(), m.id) != ids.end()) {
      not_sent.push_back(m.transcript_index);
      texts.push_back(std::move(m.text));
    } else {
      kept.push_back(std::move(m));
    }
  }
  if (texts.empty()) return;
  queued = std::move(kept);
  if (!trim_white_space(composer).empty()) texts.push_back(composer);
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += "\n\n";
    joined += texts[i];
  }
  composer = std::move(joined);
}

// Nothing is queued again here: all waiting messages go back to the composer, since the helper
// they were sent to is gone.
void ChatSession::requeue_unsent() {
  std::vector<std::uint64_t> ids;
  for (const auto& m : queued) ids.push_back(m.id);
  take_back_messages(ids);
}

void ChatSession::restart_helper() {
  {
    std::lock_guard lock(log_mutex_);
    log_.end_file();
  }
  helper_.reset();
  output_ended_.reset();
  abandon_turn();
  turn_running = false;
  cancelling = false;
  requeue_unsent();
  subagents.clear();
  shown_subagent.reset();
  // Back to the default state, because start_agent_helper acts from Off alone. The transcript is
  // kept.
  state = {};
  start_agent_helper();
}

std::optional<std::filesystem::path> ChatSession::chat_log_path() {
  std::lock_guard lock(log_mutex_);
  return log_.folder();
}

// Drops what a turn leaves unfinished; used on cancel, at the turn's end and when the helper is
// lost or restarted. Queued messages and the turn flags are left to the callers.
void ChatSession::abandon_turn() {
  for (std::size_t i : call_list_) {
    if (i >= transcript.size() || transcript[i].kind != EntryKind::Tool) continue;
    ToolCallState& s = transcript[i].call.state;
    if (s == ToolCallState::Asking || s == ToolCallState::Queued || s == ToolCallState::Running) {
      s = ToolCallState::Dropped;
    }
  }
  call_list_.clear();
  pending_results_.clear();
  // Commands in flight that can change the game move to orphaned_ and take their snapshot along;
  // read-only ones are forgotten. snapshots_ must therefore be cleared after this loop, not
  // before.
  for (auto& command : in_flight_) {
    if (command.read_only) continue;
    if (auto it = snapshots_.find(command.call); it != snapshots_.end()) {
      if (!it->second.is_null()) command.snapshot = std::move(it->second);
      snapshots_.erase(it);
    }
    orphaned_.push_back(std::move(command));
  }
  in_flight_.clear();
  subagent_waits_.clear();
  snapshot_request_.reset();
  snapshots_.clear();
}

void ChatSession::add_entry(EntryKind kind, std::string text) {
  ChatEntry entry;
  entry.kind = kind;
  entry.text = std::move(text);
  transcript.push_back(std::move(entry));
}

// A streamed piece grows the entry it belongs to: the last one when it is of
// the piece's kind, or the one just above the messages the user sent while
// it streamed, which the model has not been given yet. The reply stays
// whole, with those messages below it, where the model reads them.
void ChatSession::append_streamed(EntryKind kind, std::string_view text) {
  // A one-time flag set by "delivered": the next piece opens a new entry below the message the
  // model has just been given, even when the last entry is of the same kind.
  if (!std::exchange(reply_apart_, false)) {
    // With a reply followed by one queued user message, end goes from 2 to 1 and the reply at
    // index 0 grows.
    std::size_t end = transcript.size();
    const auto still_queued = [&](std::size_t i) {
      return transcript[i].kind == EntryKind::User &&
             std::ranges::any_of(queued, [&](const QueuedMessage& m) { return m.transcript_index == i; });
    };
    while (end > 0 && still_queued(end - 1)) --end;
    if (end > 0 && transcript[end - 1].kind == kind) {
      transcript[end - 1].text += text;
      return;
    }
  }
  add_entry(kind, std::string(text));
}

// Streamed pieces are gathered by the log; the other types handled here flush that text first, so
// records keep the order of events. Types not named here, such as "ready" or "models", leave no
// record.
void ChatSession::mirror_line(const json::Value& message, std::string_view type) {
  std::lock_guard lock(log_mutex_);
  if (type == "text" || type == "thinking") {
    log_.append_streamed(type, json::string_member(message, "text"));
  } else if (type == "done" || type == "usage" || type == "error" || type == "retry" || type == "delivered" ||
             type == "compacted") {
    log_.flush_pending();
    json::Value fields = json::Value::object();
    for (const auto& m : message.members()) {
      if (m.name() == "type") continue;
      fields.set(m.name(), m.value.is_string() ? json::Value(cut_log_text(m.value.as_string())) : m.value);
    }
    log_.write_record(type, fields);
  } else if (type == "tool_calls") {
    log_.flush_pending();
    const json::Value* calls = message.find("calls");
    if (!calls || !calls->is_array()) return;
    for (const auto& call : calls->items()) {
      json::Value fields = json::Value::object();
      for (const char* key : {"id", "name", "input"}) {
        if (const json::Value* v = call.is_object() ? call.find(key) : nullptr) fields.set(key, *v);
      }
      log_.write_record("tool_call", fields);
    }
  }
}

void ChatSession::handle_helper_line(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) {
    add_entry(EntryKind::Error, "bad message from the helper: " + parsed.error().message);
    return;
  }
  const json::Value& message = *parsed;
  std::string type = json::string_member(message, "type");
  if (message.is_object()) mirror_line(message, type);
  if (type == "ready") {
    auto version = json_count(message, "version");
    if (version == kAgentProtocol) {
      api_key_source = json::string_member(message, "key");
      cursor_key_source = json::string_member(message, "cursor_key");
      // The state must be Ready before send_config, which returns early in any other state.
      state = {HelperState::Kind::Ready, {}};
      send_config();
    } else {
      state = {HelperState::Kind::Failed, "the helper speaks protocol " + std::to_string(version) + ", the engine " +
                                              std::to_string(kAgentProtocol) + ". Rebuild it."};
      helper_.reset();
    }
  } else if (type == "key") {
    api_key_source = json::string_member(message, "key");
    cursor_key_source = json::string_member(message, "cursor_key");
  } else if (type == "models") {
    update_models(message);
  } else if (type == "delivered") {
    auto id = json_count(message, "id");
    // A message leaves the queue once it is delivered, and the reply that follows then starts a
    // fresh entry. A delivery that comes when no turn is running opens a new turn below.
    if (std::erase_if(queued, [&](const QueuedMessage& m) { return m.id == id; }) > 0) reply_apart_ = true;
    if (!turn_running) {
      turn_running = true;
      turn_started = now();
      last_turn_took.reset();
    }
  } else if (type == "text") {
    append_streamed(EntryKind::Reply, json::string_member(message, "text"));
  } else if (type == "thinking") {
    append_streamed(EntryKind::Thinking, json::string_member(message, "text"));
  } else if (type == "tool_calls") {
    tool_calls_arrive(message.is_object() && message.find("calls") ? *message.find("calls") : json::Value());
  } else if (type == "web") {
    // These calls need no work here: they enter the transcript as Done and stay out of call_list_,
    // so no result is sent back for them.
    const json::Value* calls = message.find("calls");
    if (calls && calls->is_array()) {
      for (const auto& c : calls->items()) {
        ChatEntry entry = tool_call_entry(c);
        entry.call.state = ToolCallState::Done;
        transcript.push_back(std::move(entry));
      }
    }
  } else if (type == "usage") {
    Usage add{json_count(message, "input"), json_count(message, "output"), json_count(message, "cache_read"),
              json_count(message, "cache_write"), 0};
    usage.input += add.input;
    usage.output += add.output;
    usage.cache_read += add.cache_read;
    usage.cache_write += add.cache_write;
    usage.cost +=
        list_price(json::string_member(message, "model"), add.input, add.output, add.cache_read, add.cache_write);
  } else if (type == "compacted") {
    add_entry(EntryKind::Note, "Older messages summarized.");
  } else if (type == "retry") {
    add_entry(EntryKind::Note, json::string_member(message, "detail"));
  } else if (type == "fallback") {
    add_entry(EntryKind::Note,
              "The first model declined; " + json::string_member(message, "model") + " answered instead.");
  } else if (type == "done") {
    end_turn(message);
  } else if (type == "error") {
    std::string login = json::string_member(message, "login");
    if (!login.empty()) {
      sign_in = SignInState{login, {}, SignInState::Stage::NeedsSignIn, {}};
    } else {
      add_entry(EntryKind::Error, json::string_member(message, "message"));
    }
  } else if (type == "login") {
    sign_in_progress(message);
  } else {
    add_entry(EntryKind::Error, "unknown message from the helper: " + type);
  }
}

void ChatSession::update_models(const json::Value& message) {
  // The choice is remembered by id, since indexes shift when the helper's list is replaced. The
  // built-in models stay in front, and ids without one of the three provider prefixes are skipped.
  std::string before = chosen_model().id;
  if (models.size() > kBuiltInModelCount) models.resize(kBuiltInModelCount);
  if (const json::Value* list = message.find("models"); list && list->is_array()) {
    for (const auto& m : list->items()) {
      if (!m.is_object()) continue;
      std::string id = json::string_member(m, "id");
      if (id.starts_with("cursor:") || id.starts_with("claude-code:") || id.starts_with("cursor-cli:")) {
        models.push_back({id, json::string_member(m, "name")});
      }
    }
  }
  model_note = json::string_member(message, "detail");
  bool chose_wanted = false;
  auto index_of = [&](std::string_view id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < models.size(); ++i) {
      if (models[i].id == id) return i;
    }
    return std::nullopt;
  };
  // wanted_model is kept until a list contains it, then used up. Without it the earlier id is
  // looked up, and if that model is gone the choice falls back to the first.
  if (auto wanted = wanted_model ? index_of(*wanted_model) : std::nullopt) {
    model_index = *wanted;
    wanted_model.reset();
    chose_wanted = true;
  } else {
    model_index = index_of(before).value_or(0);
  }
  // When the key source is "none" and other models exist, a built-in choice moves to the first
  // model after the built-in ones: index 1 becomes 3. A wanted model that was just found is left
  // as it is.
  if (!chose_wanted && api_key_source == "none" && model_index < kBuiltInModelCount &&
      models.size() > kBuiltInModelCount) {
    model_index = kBuiltInModelCount;
  }
  model_index = std::min(model_index, models.size() - 1);
  if (chosen_model().id != before) send_config();
}

// Sorts new calls by whether they need the user's consent. Read-only calls, the subagent tools and
// everything under allow_all are queued at once; the rest ask. While cancelling, calls are
// recorded as Dropped and kept out of call_list_, the list that answers and results are drawn
// from.
void ChatSession::tool_calls_arrive(const json::Value& calls) {
  if (!calls.is_array()) return;
  for (const auto& c : calls.items()) {
    ChatEntry entry = tool_call_entry(c);
    const std::string& name = entry.call.name;
    if (cancelling) {
      entry.call.state = ToolCallState::Dropped;
    } else if (allow_all || name == "subagent" || name == "subagent_wait" ||
               host_->agent_call_is_read_only(name, entry.call.input)) {
      entry.call.state = ToolCallState::Queued;
    } else {
      entry.call.state = ToolCallState::Asking;
    }
    if (!cancelling) call_list_.push_back(transcript.size());
    transcript.push_back(std::move(entry));
  }
}

// Messages named in "unsent" go to take_back_messages, which returns them to the composer. The
// turn flags are cleared before the postponed config goes out at the end, since send_config would
// otherwise only postpone itself again.
void ChatSession::end_turn(const json::Value& message) {
  take_back_messages(unsent_ids(message.find("unsent")));
  turn_running = false;
  cancelling = false;
  if (turn_started) {
    auto took = now() - *turn_started;
    last_turn_took = took.count() < 0 ? std::chrono::nanoseconds(0) : took;
  } else {
    last_turn_took.reset();
  }
  abandon_turn();
  std::string stop = json::string_member(message, "stop");
  std::string detail = json::string_member(message, "detail");
  if (stop == "refusal") {
    add_entry(EntryKind::Error, "Claude declined to answer. " + detail);
  } else if (stop == "cancelled") {
    add_entry(EntryKind::Note, "Stopped.");
  } else if (stop == "max_steps") {
    add_entry(EntryKind::Note, "Stopped: " + detail + ".");
  } else if (stop == "max_tokens") {
    add_entry(EntryKind::Note, "The reply hit the length limit.");
  } else if (stop == "model_context_window_exceeded") {
    add_entry(EntryKind::Error, "The conversation is longer than the model can read. Start a new one.");
  }
  if (config_pending) send_config();
}

// A sign-in link may come in one message and be missing from the next, so the link already held is
// kept for the same provider. A failure keeps it too, and "done" clears the whole sign-in. Any
// other stage counts as waiting, which makes send_login do nothing.
void ChatSession::sign_in_progress(const json::Value& message) {
  std::string stage = json::string_member(message, "stage");
  std::string provider = json::string_member(message, "provider");
  if (stage == "done") {
    sign_in.reset();
    add_entry(EntryKind::Note, "Signed in to " + sign_in_name(provider) + ".");
  } else if (stage == "failed") {
    std::string url = sign_in ? sign_in->url : std::string();
    sign_in = SignInState{provider, url, SignInState::Stage::Failed, json::string_member(message, "message")};
  } else {
    std::string url = json::string_member(message, "url");
    if (url.empty() && sign_in && sign_in->provider == provider) url = sign_in->url;
    sign_in = SignInState{provider, url, SignInState::Stage::Waiting, {}};
  }
}

}  // namespace hv::editor
