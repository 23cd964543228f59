// The Docs view's questions to the game: "help", "api" and "extensions",
// sent once per view the first time it is shown, their answers placed into
// the generated pages as they come.

#include "editor/queries/scene_queries.h"
#include "editor/state/docs_request.h"

namespace hv::editor {

void answer_docs_requests(EditorState& s) {
  DocsView& view = s.docs_view();
  if (!view.pages_requested) {
    view.pages_requested = true;
    for (DocsRequestKind kind : {DocsRequestKind::Help, DocsRequestKind::Api, DocsRequestKind::Extensions}) {
      auto [request, reply] = engine::CommandRequest::make(std::string(docs_request_command(kind)), json::Value::object());
      // A closed channel drops the request, whose reply then reads as closed.
      s.send_message(engine::app::Command{std::move(request)});
      s.docs_requests.push_back({kind, std::move(reply)});
    }
  }
  const DocsBuilders builders = docs_page_builders();
  std::erase_if(s.docs_requests, [&](DocsRequest& r) {
    std::optional<json::Value> answer;
    switch (r.reply.poll(answer)) {
      case engine::OneShotReceiver<json::Value>::State::Waiting: return false;
      case engine::OneShotReceiver<json::Value>::State::Closed: return true;
      case engine::OneShotReceiver<json::Value>::State::Ready: apply_docs_answer(view, r.kind, *answer, builders); return true;
    }
    return true;
  });
}

}  // namespace hv::editor
