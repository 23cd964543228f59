#pragma once
// The editor's conversation with one agent program: its helper child and
// state, the models and settings, the running turn with its tool calls,
// the transcript, the composer, the changes to review, the subagents and
// the chat log. It lives on the main thread and is polled once a frame;
// the game is reached only through command requests whose replies are
// polled without waiting.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sim/agent_request.h"
#include "engine/sim/app_message.h"
#include "json/value/value.h"
#include "platform/helpers/helper_process.h"
#include "platform/threads/channel.h"
#include "platform/threads/channel_ends.h"
#include "editor/chat/attachments.h"
#include "editor/chat/change_record.h"
#include "editor/chat/chat_clock.h"
#include "editor/chat/chat_log.h"
#include "editor/chat/chat_models.h"
#include "editor/chat/agent_host.h"

namespace hv::editor {

// The line protocol spoken with the agent program.
inline constexpr std::uint64_t kAgentProtocol = 5;
// The longest line the agent program reads, its line feed included.
inline constexpr std::size_t kAgentLineBytes = std::size_t{32} << 20;
// Lines taken from one helper per poll.
inline constexpr std::size_t kEventsPerPoll = 256;
// How long after its output ended a helper may still be writing errors.
inline constexpr std::chrono::milliseconds kErrorOutputGrace{500};
inline constexpr std::size_t kErrorTailLines = 20;
// Read-only commands of one session in flight at once.
inline constexpr std::size_t kReadOnlyCommandsAtOnce = 8;
inline constexpr std::size_t kActiveSubagents = 4;
inline constexpr std::size_t kSubagentsPerChat = 12;

// The chat's time limits.
struct ChatLimits {
  std::chrono::milliseconds ready{30000};
  std::chrono::milliseconds subagent_wait{45000};
  // The least a command is given; a row whose own limit for the call's
  // arguments is longer gets that.
  std::chrono::milliseconds command{120000};
  // How long a helper may go on after its input closed.
  std::chrono::milliseconds helper_grace{3000};
};

struct HelperState {
  enum class Kind { Off, Starting, Ready, Failed };
  Kind kind = Kind::Off;
  std::string message;  // with Failed

  bool operator==(const HelperState&) const = default;
};

enum class ToolCallState { Asking, Queued, Running, Done, Failed, Denied, Dropped };
std::string_view tool_call_state_name(ToolCallState state);

enum class EntryKind { User, Thinking, Reply, Tool, Note, Error };

struct ToolCall {
  std::string id;
  std::string name;
  std::string result;  // cut for the transcript; empty until finished
  json::Value input;
  bool has_image = false;
  ToolCallState state = ToolCallState::Queued;
};

struct ChatEntry {
  EntryKind kind = EntryKind::Note;
  std::string text;                 // every kind but Tool
  std::vector<std::string> labels;  // User: the attachments' labels
  ToolCall call;                    // Tool
};

struct SignInState {
  enum class Stage { NeedsSignIn, Waiting, Failed };
  std::string provider;
  std::string url;
  Stage stage = Stage::NeedsSignIn;
  std::string message;  // with Failed

  bool operator==(const SignInState&) const = default;
};

struct QueuedMessage {
  std::uint64_t id = 0;
  std::size_t transcript_index = 0;
  std::string text;
};

struct Usage {
  std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0;
  double cost = 0;
};

// Where the chat's command requests go: the app-to-simulation channel.
struct ChatContext {
  std::shared_ptr<Channel<engine::AppMessage>> app;
};

// An engine command of a tool call on its way to the game.
struct CommandInFlight {
  engine::OneShotReceiver<json::Value> reply;
  std::string command;
  const engine::CommandRow* row = nullptr;
  json::Value args;
  std::uint32_t picture_size = 0;
  ChatInstant sent;
  // How long its reply is waited for.
  std::chrono::milliseconds limit{0};
  std::size_t call = 0;
  bool read_only = false;
  // Kept by a command whose turn ended before its reply came.
  std::optional<json::Value> snapshot;
};

struct SubagentWait {
  ChatInstant began;
  std::size_t call = 0;
  std::vector<std::size_t> subagents;
};

enum class SubagentStatus { Starting, Working, Asking, Done, Failed };

struct CollabColour {
  std::string_view name;
  std::uint32_t rgb = 0;
};
// The collaboration colours; subagent n takes entry n mod 8.
inline constexpr std::array<CollabColour, 8> kCollabColours = {{{"Pink", 0xFD7DCD},
                                                                {"Olive", 0xBAC582},
                                                                {"Aqua", 0x85DECD},
                                                                {"Periwinkle", 0x90AEFE},
                                                                {"Violet", 0xB48CFF},
                                                                {"Cyan", 0x3CC4E1},
                                                                {"Rose", 0xF2A6AE},
                                                                {"Lilac", 0xD7BCFB}}};

class ChatSession;

// The Skills view while it is open: the host's list, the form of a skill
// being added or edited, and the host's error after a failed save or delete.
struct SkillDraft {
  std::string name, description, body;
  bool edits_existing = false;
  bool operator==(const SkillDraft&) const = default;
};
struct SkillsList {
  std::vector<Skill> skills;
  std::optional<SkillDraft> form;
  std::optional<std::string> status;
};

struct Subagent {
  std::unique_ptr<ChatSession> session;
  std::string name;
  std::string task;
  std::optional<std::string> pending_task;
  std::size_t number = 0;
  CollabColour colour;
  std::size_t mark = 0;  // transcript index where the current task began
  bool read = false;

  SubagentStatus status() const;
  bool is_finished() const;
};

class ChatSession {
 public:
  ChatSession(std::shared_ptr<const AgentHost> host, std::shared_ptr<const ChatClock> clock = nullptr,
              ChatLimits limits = {});
  ChatSession(const ChatSession&) = delete;
  ChatSession& operator=(const ChatSession&) = delete;

  // Starts the agent program when the state is Off: the path in
  // HALVERN_AGENT_HELPER, else halvern-agent beside the engine.
  void start_agent_helper();
  // Whether the agent program's child runs.
  bool helper_running() const { return helper_.has_value(); }
  // The transcript places of the current batch of tool calls, and whether
  // the picture taken before a call is still awaited (the status bar's count).
  const std::vector<std::size_t>& turn_calls() const { return call_list_; }
  bool snapshot_pending() const { return snapshot_request_.has_value(); }
  // Once a frame: the helper's lines, the subagents, then the tool calls.
  void poll_helper(const ChatContext& context);
  void handle_helper_line(std::string_view line);

  // Every message to the agent program: mirrored into the log, then
  // written as one compact line with its keys in byte order.
  void send(const json::Value& message);
  // Sends the composer's text with the parts' blocks as one user line;
  // false when nothing went out. A line past what the agent program reads
  // is not sent: an error entry says so and the composer keeps its text.
  bool send_user(const std::vector<AttachmentPart>& attachments);
  void send_cancel();
  void send_login();
  void send_config();
  void send_reset();
  void set_allow_all(bool on);
  void revert_all();
  void answer_tool_call(std::size_t index, bool allow);
  void take_back_messages(const std::vector<std::uint64_t>& ids);
  void requeue_unsent();
  void abandon_turn();
  // Try Again: the log's file ended, the helper stopped, the turn's work
  // dropped with queued messages handed back, every subagent ended, and a
  // new helper started.
  void restart_helper();

  // The tool-call pass; the poll runs it once a frame.
  void run_tool_calls(const ChatContext& context);
  void finish_call(std::size_t index, const ChatToolResult& result);

  // The agent_chat command: applies the command's settings in their order,
  // sending what they change, and answers the chat's state; an error text
  // stops it, keeping what the earlier settings did.
  Result<json::Value> apply_settings(const json::Value& command);

  // The chosen model, the index clamped to the list.
  const Model& chosen_model() const;
  std::string billing_label() const;

  // Settings and state, read and set by the editor's panel and commands.
  HelperState state;
  std::vector<Model> models = built_in_models();
  std::size_t model_index = 0;
  std::optional<std::string> wanted_model;
  std::string model_note;
  std::size_t effort = 0;
  bool allow_all = false;
  bool web = true;
  bool technical_replies = false;
  bool is_subagent = false;
  std::string api_key_source;
  std::string cursor_key_source;
  std::optional<SignInState> sign_in;
  // The key form: the provider it was asked for ("anthropic" or "cursor"),
  // and the text of its field until Save Key sends it.
  std::optional<std::string> key_form_provider;
  std::string key_text;

  bool turn_running = false;
  bool cancelling = false;
  bool config_pending = false;
  std::optional<ChatInstant> turn_started;
  std::optional<std::chrono::nanoseconds> last_turn_took;
  std::uint64_t message_counter = 0;
  std::vector<QueuedMessage> queued;
  std::vector<std::size_t> not_sent;

  std::vector<ChatEntry> transcript;
  std::string composer;
  // What goes with the next message, in the order added.
  std::vector<Attachment> attachments;
  // The open file dialog's answer, while one is open: the chosen paths, or
  // the channel closed without them on a cancel.
  std::optional<ChannelReceiver<FileDialogAnswer>> file_dialog;
  std::vector<std::string> error_tail;
  // The selected entity the user left out of the next messages.
  std::optional<std::uint64_t> left_out_entity;
  // The views the tab opened instead of the conversation.
  std::optional<SkillsList> skills_view;
  std::optional<std::size_t> shown_subagent;

  std::vector<ChangeRecord> changes;
  std::deque<std::size_t> revert_queue;

  std::vector<Subagent> subagents;
  Usage usage;
  std::uint64_t finished_calls = 0;
  std::vector<std::string> files_written;

  // An error entry at the end of the transcript.
  void add_error(std::string text) { add_entry(EntryKind::Error, std::move(text)); }

  // The transcript positions of the tool calls of the batch in hand, in
  // call order; empty when no batch is.
  const std::vector<std::size_t>& running_batch() const { return call_list_; }
  // The entry whose call waits first for the user's answer.
  std::optional<std::size_t> first_asking_call() const;

  // The log, behind the session's lock.
  ChatLog& log() { return log_; }
  // The folder the log writes into; none when it has none or forgot it
  // after a failed write.
  std::optional<std::filesystem::path> chat_log_path();
  const AgentHost& host() const { return *host_; }
  // The session's clock, for the times the tab shows.
  ChatInstant clock_now() const { return now(); }
  const ChatLimits& limits() const { return limits_; }

  // The subagents named, by position, or "no subagent named …".
  Result<std::vector<std::size_t>> find_subagents(const std::vector<std::string>& names) const;
  void log_subagent(const json::Value& record);

 private:
  friend struct Subagent;
  ChatInstant now() const { return clock_->now(); }
  void fail_helper(std::string message);
  std::string helper_stopped_text() const;
  void mirror_line(const json::Value& message, std::string_view type);
  void update_models(const json::Value& message);
  void tool_calls_arrive(const json::Value& calls);
  void end_turn(const json::Value& message);
  void sign_in_progress(const json::Value& message);
  void append_streamed(EntryKind kind, std::string_view text);
  void add_entry(EntryKind kind, std::string text);
  // Appends the change a call's command left, by the game's reply.
  void add_change(const CommandInFlight& command, const json::Value& reply, const json::Value* snapshot);
  bool start_call(std::size_t index, const ChatContext& context);
  void send_command(const ChatContext& context, engine::AgentRequest request, const engine::CommandRow* row);
  std::chrono::milliseconds command_limit(const engine::CommandRow* row, const json::Value& args) const;

  // One tool_results line: the results in call order, their texts capped.
  void send_results(std::vector<std::pair<std::size_t, json::Value>> results);
  void send_results_at_cancel();

  // Subagent tools.
  std::unique_ptr<ChatSession> new_subagent();
  void run_subagent_tool(std::size_t index, const json::Value& input);
  void run_subagent_wait(std::size_t index, const json::Value& input);
  void end_subagent_waits();
  std::string subagent_report(std::size_t subagent) const;

  std::shared_ptr<const AgentHost> host_;
  std::shared_ptr<const ChatClock> clock_;
  ChatLimits limits_;
  std::optional<HelperProcess> helper_;
  std::optional<ChatInstant> helper_started_;
  // When the helper's output ended; its last error lines may still come.
  std::optional<ChatInstant> output_ended_;
  std::optional<json::Value> cached_tools_;

  std::vector<std::size_t> call_list_;
  // A queued message reached the model: what streams next answers it, and
  // is not run on into the reply before.
  bool reply_apart_ = false;
  std::vector<std::pair<std::size_t, json::Value>> pending_results_;
  std::vector<CommandInFlight> in_flight_;
  std::vector<CommandInFlight> orphaned_;
  std::optional<std::pair<std::size_t, engine::OneShotReceiver<json::Value>>> snapshot_request_;
  std::map<std::size_t, json::Value> snapshots_;
  std::optional<std::pair<std::size_t, engine::OneShotReceiver<json::Value>>> revert_in_flight_;
  std::vector<SubagentWait> subagent_waits_;

  std::mutex log_mutex_;
  ChatLog log_;
};

}  // namespace hv::editor
