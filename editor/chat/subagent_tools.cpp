// The subagent tools: "subagent" starts a further chat session with its
// own agent program, or gives a finished one a follow-up; "subagent_wait"
// collects their replies, ending after the wait limit with what is known.

#include "json/text/json_quote.h"
#include "platform/text/ascii_case.h"
#include "platform/text/duration_text.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "editor/chat/chat_session.h"
#include "editor/chat/chat_text.h"

namespace hv::editor {

namespace {

ChatToolResult tool_text(std::string text, bool is_error = false) { return {std::move(text), std::nullopt, is_error}; }

}  // namespace

// Worked out afresh from the session, and the order of the tests decides. Failed wins even over a
// task still pending. A pending task comes before the turn test, or a follow-up whose turn has not
// begun would read as Done. Asking comes before Working, because a call can wait for the user
// while its turn is still running.
SubagentStatus Subagent::status() const {
  const ChatSession& s = *session;
  if (s.state.kind == HelperState::Kind::Failed) return SubagentStatus::Failed;
  if (pending_task) return SubagentStatus::Starting;
  for (std::size_t i : s.call_list_) {
    // An index past the transcript's end is skipped instead of being read.
    if (i < s.transcript.size() && s.transcript[i].kind == EntryKind::Tool &&
        s.transcript[i].call.state == ToolCallState::Asking) {
      return SubagentStatus::Asking;
    }
  }
  if (s.turn_running) return SubagentStatus::Working;
  return SubagentStatus::Done;
}

bool Subagent::is_finished() const {
  SubagentStatus st = status();
  return st == SubagentStatus::Done || st == SubagentStatus::Failed;
}

// The result follows the order of names, and a name given twice gives its index twice. Letter case
// is ignored for ASCII. One unknown name fails the whole lookup, and the error lists the subagents
// there are.
Result<std::vector<std::size_t>> ChatSession::find_subagents(const std::vector<std::string>& names) const {
  std::vector<std::size_t> found;
  for (const auto& name : names) {
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < subagents.size() && !hit; ++i) {
      if (ascii_iequals(subagents[i].name, name)) hit = i;
    }
    if (!hit) {
      std::string started;
      for (std::size_t i = 0; i < subagents.size(); ++i) {
        if (i) started += ", ";
        started += subagents[i].name;
      }
      return fail("no subagent named " + json::json_quote(name) + "; started: " + started);
    }
    found.push_back(*hit);
  }
  return found;
}

void ChatSession::log_subagent(const json::Value& record) {
  // One lock spans both steps, so pending log output is flushed ahead of this record with no other
  // holder of the lock in between.
  std::lock_guard lock(log_mutex_);
  log_.flush_pending();
  log_.write_record("subagent", record);
}

// The new session gets this one's host, clock and limits. Its helper is started before
// run_subagent_tool fills in the models and settings.
std::unique_ptr<ChatSession> ChatSession::new_subagent() {
  auto session = std::make_unique<ChatSession>(host_, clock_, limits_);
  session->start_agent_helper();
  return session;
}

// Ends in one of three ways once the input passes: a follow-up to a finished subagent, a new
// session in place of a failed one, or a new entry in the list. Each path, refusals included,
// answers the call through finish_call just once.
void ChatSession::run_subagent_tool(std::size_t index, const json::Value& input) {
  if (is_subagent) return finish_call(index, tool_text("a subagent cannot start subagents", true));
  std::string name(trim_white_space(json::string_member(input, "name")));
  std::string task(trim_white_space(json::string_member(input, "task")));
  std::string model(trim_white_space(json::string_member(input, "model")));
  std::size_t name_chars = count_chars(name);
  // Counted in characters after trimming, so 24 accented letters fit although they take more
  // bytes.
  if (name_chars < 1 || name_chars > 24) {
    return finish_call(index, tool_text("name must be 1 to 24 characters, such as Terrain", true));
  }
  if (task.empty()) return finish_call(index, tool_text("task is empty", true));
  std::size_t model_pick = std::min(model_index, models.size() - 1);
  // Without a model text the subagent takes this session's own choice. Ids must match exactly,
  // unlike names, which ignore ASCII case.
  if (!model.empty()) {
    auto it = std::find_if(models.begin(), models.end(), [&](const Model& m) { return m.id == model; });
    if (it == models.end()) {
      std::string ids;
      for (std::size_t i = 0; i < models.size(); ++i) ids += (i ? ", " : "") + models[i].id;
      return finish_call(index, tool_text("unknown model " + model + "; models: " + ids, true));
    }
    model_pick = static_cast<std::size_t>(it - models.begin());
  }
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < subagents.size() && !found; ++i) {
    if (ascii_iequals(subagents[i].name, name)) found = i;
  }
  if (found) {
    Subagent& sub = subagents[*found];
    SubagentStatus st = sub.status();
    // Setting pending_task turns the status back to Starting, and clearing read lets a wait
    // without names pick this subagent again. The session and its model stay as they were: the
    // model argument was checked above but is not applied. This path returns before the limits
    // below, so they do not hold back a follow-up.
    if (st == SubagentStatus::Done) {
      sub.pending_task = task;
      sub.task = task;
      sub.read = false;
      json::Value record = json::Value::object();
      record.set("name", name);
      record.set("follow_up", true);
      log_subagent(record);
      return finish_call(index, tool_text("Sent " + name +
                                          " the follow-up; it keeps what it learned. Call subagent_wait for its "
                                          "reply."));
    }
    // Only a failed subagent gets past this point, to be replaced under the same name.
    if (st != SubagentStatus::Failed) {
      return finish_call(index, tool_text(name + " is still working; wait for it or pick another name", true));
    }
  }
  std::size_t active = 0;
  // A failed subagent counts as finished, so the one about to be replaced takes no active place.
  for (const auto& s : subagents) active += s.is_finished() ? 0 : 1;
  if (active >= kActiveSubagents) {
    return finish_call(index, tool_text(std::to_string(kActiveSubagents) +
                                            " subagents are working already; call subagent_wait first",
                                        true));
  }
  // Replacing a failed subagent does not lengthen the list, so this limit applies only to new
  // names.
  if (!found && subagents.size() >= kSubagentsPerChat) {
    return finish_call(index, tool_text("this conversation has " + std::to_string(kSubagentsPerChat) +
                                            " subagents; send one that finished a follow-up instead",
                                        true));
  }
  Subagent sub;
  sub.session = new_subagent();
  ChatSession& s = *sub.session;
  // This flag makes the new session refuse the subagent tool at the top of this method, so
  // subagents do not nest.
  s.is_subagent = true;
  s.models = models;
  s.model_index = model_pick;
  s.allow_all = allow_all;
  s.web = web;
  s.effort = effort;
  // Set whatever this session's own reply style is, while effort, web and allow_all are copied as
  // they stand now.
  s.technical_replies = true;
  sub.name = name;
  sub.task = task;
  sub.pending_task = task;
  if (found) {
    // A replacement keeps the number of the one it follows, and with it the colour. A new subagent
    // takes one more than the highest so far: after 3, 5 and 4 comes 6. Colours repeat once the
    // numbers pass the palette's size.
    sub.number = subagents[*found].number;
  } else {
    for (const auto& other : subagents) sub.number = std::max(sub.number, other.number + 1);
  }
  sub.colour = kCollabColours[sub.number % kCollabColours.size()];
  std::string model_id = models[model_pick].id;
  if (found) {
    // Assigned in place so that the other indexes stay valid; entries in subagent_waits_ refer to
    // subagents by index.
    subagents[*found] = std::move(sub);
  } else {
    subagents.push_back(std::move(sub));
  }
  json::Value record = json::Value::object();
  record.set("name", name);
  record.set("model", model_id);
  log_subagent(record);
  finish_call(index, tool_text("Started " + name + " on " + model_id +
                               ". It works in parallel; call subagent_wait for its reply."));
}

void ChatSession::run_subagent_wait(std::size_t index, const json::Value& input) {
  // Items that are not strings are dropped, so a list holding only numbers acts like no list and
  // takes the unread subagents.
  std::vector<std::string> names = json_string_items(input.is_object() ? input.find("names") : nullptr);
  std::vector<std::size_t> chosen;
  if (!names.empty()) {
    auto found = find_subagents(names);
    if (!found) return finish_call(index, tool_text(found.error().message, true));
    chosen = std::move(*found);
  } else {
    for (std::size_t i = 0; i < subagents.size(); ++i) {
      // Unread ones are chosen even while they still work. Named ones, by contrast, are chosen
      // even when their reply was read before.
      if (!subagents[i].read) chosen.push_back(i);
    }
  }
  if (chosen.empty()) {
    // Sent as an ordinary result, not as an error.
    return finish_call(index,
                       tool_text("No subagent has a reply you have not read. Start one with subagent."));
  }
  // The call stays open from here: no finish_call follows, and end_subagent_waits answers it
  // later.
  transcript[index].call.state = ToolCallState::Running;
  subagent_waits_.push_back({now(), index, std::move(chosen)});
}

// Answers each wait whose subagents have all finished or whose time is up; the others stay for a
// later call. The index moves on only past a wait that is kept, because erasing brings the next
// one into the same place.
void ChatSession::end_subagent_waits() {
  for (std::size_t w = 0; w < subagent_waits_.size();) {
    SubagentWait& wait = subagent_waits_[w];
    bool all_finished = true;
    for (std::size_t i : wait.subagents) all_finished = all_finished && subagents[i].is_finished();
    bool timed_out = now() - wait.began >= limits_.subagent_wait;
    if (!all_finished && !timed_out) {
      ++w;
      continue;
    }
    std::string report;
    for (std::size_t n = 0; n < wait.subagents.size(); ++n) {
      if (n) report += "\n\n";
      report += subagent_report(wait.subagents[n]);
    }
    if (!all_finished) report += "\n\nCall subagent_wait again for the rest, or do other work first.";
    for (std::size_t i : wait.subagents) {
      // Subagents still at work stay unread, so a later wait without names picks them up again.
      if (subagents[i].is_finished()) subagents[i].read = true;
    }
    // The call index is copied out first because wait refers into the vector and is no longer
    // valid after the erase. The entry is gone before finish_call runs.
    std::size_t call = wait.call;
    subagent_waits_.erase(subagent_waits_.begin() + static_cast<std::ptrdiff_t>(w));
    finish_call(call, tool_text(std::move(report)));
  }
}

// Gives one line for a subagent that is not done or has failed, and the full account of reply,
// files and errors for one that is done.
std::string ChatSession::subagent_report(std::size_t index) const {
  const Subagent& sub = subagents[index];
  const ChatSession& s = *sub.session;
  // The files are the paths of the finished calls whose rows write the file
  // their path names.
  const auto writes_path_file = [&](std::string_view tool) {
    const engine::CommandRow* row = host_->agent_tool_row(tool);
    // A tool without a row counts as writing no file.
    return row && row->writes_path_file;
  };
  std::string label = sub.name + " (" + s.chosen_model().id + ")";
  std::chrono::nanoseconds took{0};
  // While a task is still pending the time stays zero, since last_turn_took would belong to an
  // earlier turn.
  if (!sub.pending_task) {
    if (s.turn_running && s.turn_started) {
      took = now() - *s.turn_started;
    } else if (s.last_turn_took) {
      took = *s.last_turn_took;
    }
  }
  std::size_t calls = 0;
  std::string latest;
  // Entries before sub.mark are left out, here and in the loop below, so the count, reply, files
  // and errors cover only what came from the mark on.
  for (std::size_t i = sub.mark; i < s.transcript.size(); ++i) {
    if (s.transcript[i].kind != EntryKind::Tool) continue;
    ++calls;
    latest = s.transcript[i].call.name;
  }
  std::string time = minutes_seconds(took, " ");
  std::string n = std::to_string(calls);
  switch (sub.status()) {
    case SubagentStatus::Starting: return label + " is starting.";
    case SubagentStatus::Working:
      return label + " is still working (" + time + ", " + n + " calls so far" +
             (latest.empty() ? "" : ", latest: " + latest) + ").";
    case SubagentStatus::Asking:
      return label + " is waiting for the user to allow a change (" + time + ", " + n + " calls so far).";
    case SubagentStatus::Failed: return label + " failed: " + s.state.message;
    case SubagentStatus::Done: break;
  }
  std::string reply;
  std::vector<std::string> files;
  std::string errors;
  for (std::size_t i = sub.mark; i < s.transcript.size(); ++i) {
    const ChatEntry& e = s.transcript[i];
    if (e.kind == EntryKind::Reply) {
      if (!reply.empty()) reply += "\n\n";
      reply += trim_white_space(e.text);
    } else if (e.kind == EntryKind::Error) {
      if (!errors.empty()) errors += "; ";
      // Only calls that reached Done count, so a path from a call in another state is not listed
      // as written. Paths appear once, in the order first seen: a, b, a gives "a, b".
      errors += e.text;
    } else if (e.kind == EntryKind::Tool && e.call.state == ToolCallState::Done && writes_path_file(e.call.name)) {
      std::string path = json::string_member(e.call.input, "path");
      if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
  }
  std::string out = label + " finished in " + time + " after " + n + " calls:\n" + (reply.empty() ? "(no reply)" : reply);
  if (!files.empty()) {
    out += "\nFiles written: ";
    for (std::size_t i = 0; i < files.size(); ++i) out += (i ? ", " : "") + files[i];
  }
  if (!errors.empty()) out += "\nErrors: " + errors;
  // Added for any sign_in present, whatever its stage, whereas apply_settings reports one only
  // while it is Waiting.
  if (s.sign_in) {
    out += "\nIt needs the user to sign in to " +
           std::string(s.sign_in->provider == "claude-code" ? "Claude Code" : "Cursor CLI") + ".";
  }
  return out;
}

}  // namespace hv::editor
