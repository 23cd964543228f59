/*
 * Adapts a chat session to the port the editor holds: settings are copied field by field in both
 * directions, and polling and queries go on to the session. Each call of the starter builds a
 * session of its own, while all of them share one agent host.
 */
#include "play/chat/editor_chat.h"

#include "play/chat/chat_session.h"

namespace hv::play {

namespace {

class SessionPort final : public editor::ChatPort {
 public:
  explicit SessionPort(std::shared_ptr<const AgentHost> host) : session_(std::move(host)) {}

  bool has_helper() const override { return session_.helper_running(); }
  bool turn_running() const override { return session_.turn_running; }
  void poll(const std::shared_ptr<Channel<engine::AppMessage>>& to_sim) override {
    session_.poll_helper(ChatContext{to_sim});
  }
  uint64_t change_counter() const override { return session_.finished_calls; }

  editor::ChatSettings settings() const override {
    editor::ChatSettings s;
    for (const Model& m : session_.models) s.model_ids.push_back(m.id);
    s.model = session_.model_index;
    s.pending_model = session_.wanted_model;
    s.effort = session_.effort;
    s.auto_permissions = session_.allow_all;
    s.web = session_.web;
    s.technical_replies = session_.technical_replies;
    return s;
  }
  // The model_ids in s are not read back, so editing that list changes nothing in the session.
  void set_settings(const editor::ChatSettings& s) override {
    session_.model_index = s.model;
    session_.wanted_model = s.pending_model;
    session_.effort = s.effort;
    session_.allow_all = s.auto_permissions;
    session_.web = s.web;
    session_.technical_replies = s.technical_replies;
  }

 private:
  ChatSession session_;
};

}  // namespace

editor::ChatStarter editor_chat_starter(std::shared_ptr<const AgentHost> host) {
  // The host is copied into each session, not moved, so the starter can be called again.
  return [host = std::move(host)]() -> std::unique_ptr<editor::ChatPort> { return std::make_unique<SessionPort>(host); };
}

}  // namespace hv::play
