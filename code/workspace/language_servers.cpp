// The workspace's side of its language servers: which server a document
// needs, keeping each server in step with its documents, answering the
// servers' requests and turning whatever goes wrong into a failure that
// stays for the language.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "code/lsp/completion_items.h"
#include "code/lsp/content_changes.h"
#include "code/lsp/diagnostics.h"
#include "code/lsp/file_uri.h"
#include "code/lsp/positions.h"
#include "code/lsp/server_program.h"
#include "code/text/paths.h"
#include "code/text/tabs.h"
#include "code/text/unicode.h"
#include "code/text/words.h"
#include "code/workspace/language_servers.h"
#include "code/workspace/overloaded.h"
#include "code/workspace/workspace.h"
#include "json/text/json_quote.h"

namespace hv::code {

namespace {

// What reading the servers produced, applied once every server was read.
namespace update {
// It names a language, not one session, because record_server_failure ends every server of that
// language.
struct Failure {
  std::string message;
  CodeLanguage language = CodeLanguage::PlainText;
};
// The uri stays as the server wrote it; it is turned into a path key only when the update is
// applied.
struct Diagnostics {
  std::string uri;
  std::vector<LspDiagnostic> list;
};
// The sequence is the one request_server_completion gave the question, so that an answer overtaken
// by a newer question can be told apart.
struct Completion {
  uint64_t sequence = 0;
  std::vector<LspCompletionItem> items;
};
}  // namespace update
using LspUpdate = std::variant<update::Failure, update::Diagnostics, update::Completion>;

// A linked document is sent once this long has passed since its last edit, so a run of typing goes
// out as one change. Completion requests and saves do not wait for it.
constexpr auto kSyncQuiet = std::chrono::milliseconds(200);

// The elements of an initializer list are const, so each value is copied into the object even when
// the caller moved it into the list.
json::Value object_of(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

json::Value text_document_uri(const std::string& uri) { return object_of({{"textDocument", object_of({{"uri", uri}})}}); }

// stat follows symbolic links, so a link to a file counts. Any failure, such as a missing file or
// a folder that cannot be searched, gives false.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A slash is added only where the folder lacks one: "/" and "src" give "/src". An empty folder
// gives the rest unchanged, without a leading slash, and an empty rest gives the folder.
std::string joined(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  if (rest.empty()) return out;
  if (!out.empty() && !out.ends_with('/')) out += '/';
  out += rest;
  return out;
}

// What the initialize answer offers: changes by range ("textDocumentSync"
// 2, or an object whose "change" is 2) and the position encoding it chose.
void read_server_offer(LspSession& session, const json::Value* result) {
  // An answer without a capabilities object changes nothing in the session.
  const json::Value* capabilities = result && result->is_object() ? result->find("capabilities") : nullptr;
  if (!capabilities || !capabilities->is_object()) return;
  const json::Value* sync = capabilities->find("textDocumentSync");
  if (sync && sync->is_object()) sync = sync->find("change");
  // By now sync is the bare number or the object's "change", so one test serves both shapes. With
  // anything but 2, send_did_change sends whole texts.
  session.incremental = sync && sync->kind() == json::Kind::PosInt && sync->number().u == 2;
  const json::Value* encoding = capabilities->find("positionEncoding");
  if (encoding && encoding->is_string()) {
    // Any other name, "utf-16" included, leaves the encoding the session already had.
    if (encoding->as_string() == "utf-8") session.encoding = PositionEncoding::Utf8;
    else if (encoding->as_string() == "utf-32") session.encoding = PositionEncoding::Utf32;
  }
}

// Diagnostics of a document replace those of it that the frame read
// earlier: only the newest are applied.
void add_diagnostics(std::vector<LspUpdate>& updates, update::Diagnostics fresh) {
  // The match is on the URI's exact text, and the newer list takes the older one's place in the
  // order of updates.
  for (LspUpdate& u : updates)
    if (auto* d = std::get_if<update::Diagnostics>(&u); d && d->uri == fresh.uri) {
      *d = std::move(fresh);
      return;
    }
  updates.emplace_back(std::move(fresh));
}

// Reads one server's message; requests are answered at once.
void handle_message(LspSession& session, const json::Value& message, std::vector<LspUpdate>& updates) {
  if (!message.is_object()) return;
  // The members present tell the kinds apart: a method with an id is a request that needs a reply,
  // a method alone is a notification, and an id alone answers something asked from this side.
  const json::Value* method = message.find("method");
  const json::Value* id = message.find("id");
  if (method && method->is_string()) {
    const std::string_view name = method->as_string();
    if (id) {
      if (name == "workspace/configuration") {
        // The protocol wants one result for each item asked, in order, with null where the client
        // has no setting: three items give [null,null,null], and a request without items gives an
        // empty array.
        json::Value nulls = json::Value::array();
        const json::Value* params = message.find("params");
        const json::Value* items = params && params->is_object() ? params->find("items") : nullptr;
        if (items && items->is_array())
          for (std::size_t i = 0; i < items->size(); ++i) nulls.push_back(nullptr);
        session.reply(*id, LspResult{std::move(nulls)});
      } else if (name == "client/registerCapability" || name == "client/unregisterCapability" ||
                 name == "window/workDoneProgress/create") {
        // Null is the success answer to these requests. Nothing is recorded from them, so a
        // registration changes nothing here.
        session.reply(*id, LspResult{nullptr});
      } else {
        // JSON-RPC's code for an unknown method. The server gets an answer even so, since it may
        // be waiting on one.
        session.reply(*id, LspError{object_of({{"code", -32601}, {"message", "not supported"}})});
      }
      return;
    }
    // Other notifications are dropped; having no id, they expect no reply.
    if (name != "textDocument/publishDiagnostics") return;
    const json::Value* params = message.find("params");
    const json::Value* uri = params && params->is_object() ? params->find("uri") : nullptr;
    const json::Value* list = params && params->is_object() ? params->find("diagnostics") : nullptr;
    if (!uri || !uri->is_string() || !list || !list->is_array()) return;
    add_diagnostics(updates, update::Diagnostics{std::string(uri->as_string()), parse_lsp_diagnostics(*list)});
    return;
  }
  // Ids sent from here are unsigned numbers, so an answer with another kind of id cannot match a
  // pending request.
  if (!id || id->kind() != json::Kind::PosInt) return;
  const auto waiting = session.pending.find(id->number().u);
  if (waiting == session.pending.end()) return;
  // Copied before the erase, which invalidates the iterator. With the entry gone, a second answer
  // to the same id is ignored.
  const PendingLspRequest what = waiting->second;
  session.pending.erase(waiting);
  const json::Value* error = message.find("error");
  // An error still produces an update, with an empty list, so that applying it closes a completion
  // list that is showing.
  if (what.kind == PendingLspRequest::Kind::Completion) {
    const json::Value* result = message.find("result");
    update::Completion answer;
    answer.sequence = what.completion_sequence;
    if (!error && result) answer.items = parse_completion_items(*result);
    updates.emplace_back(std::move(answer));
    return;
  }
  // Whatever is not a completion is handled as the answer to initialize.
  if (error) {
    const json::Value* text = error->is_object() ? error->find("message") : nullptr;
    updates.push_back(update::Failure{std::string(lsp_program(session.language)) + " refused to start: " +
                                          std::string(text && text->is_string() ? text->as_string() : "unknown error"),
                                      session.language});
    return;
  }
  // The offer is read before initialized is set, because send_did_change picks ranges or whole
  // texts and the encoding from it as soon as the flag allows. The protocol wants the
  // "initialized" notification ahead of other traffic, so the queue is flushed last.
  read_server_offer(session, message.find("result"));
  session.initialized = true;
  session.send(lsp_notification("initialized", json::Value::object()));
  session.flush_queue();
}

}  // namespace

std::string_view language_id(CodeLanguage language) {
  if (language == CodeLanguage::Rust) return "rust";
  if (language == CodeLanguage::Go) return "go";
  return {};
}

std::string_view root_marker(CodeLanguage language) {
  if (language == CodeLanguage::Rust) return "Cargo.toml";
  if (language == CodeLanguage::Go) return "go.mod";
  return {};
}

std::string server_root(std::string_view root, std::string_view path, std::string_view marker) {
  // Splitting gives at least one part even for an empty path, so parts.size() - 1 below cannot
  // wrap.
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The last part is the file's name and is never tried as a folder. For "crates/a/src/lib.rs" k
  // runs 3, 2, 1, 0 and tries crates/a/src, crates/a, crates and then the root itself.
  for (std::size_t k = parts.size() - 1;; --k) {
    std::string folder(root);
    for (std::size_t i = 0; i < k; ++i) folder = joined(folder, parts[i]);
    if (is_regular_file(joined(folder, marker))) return folder;
    // k is unsigned: without this break the decrement after the root would wrap to a huge index.
    if (k == 0) break;
  }
  return std::string(root);
}

json::Value initialize_params(std::string_view server_root_path, int64_t process_id) {
  const std::string uri = path_to_file_uri(server_root_path);
  // A path that ends in a slash has an empty filename: "/work/app/" takes "app" from its parent
  // path, while "/" has no name in either and becomes "project".
  std::string name = std::filesystem::path(server_root_path).filename().string();
  if (name.empty()) name = std::filesystem::path(server_root_path).parent_path().filename().string();
  if (name.empty()) name = "project";
  // These offers have to match what the rest of the code handles: handle_message answers
  // configuration and progress requests, and accept_completion inserts text literally, so with
  // snippets on, placeholders such as $1 would land in the document.
  json::Value capabilities = object_of({
      // Characters first: the editor counts them, so a server that takes
      // them is spared every conversion; UTF-16 is every server's default.
      {"general", object_of({{"positionEncodings", json::Value::array({"utf-32", "utf-8", "utf-16"})}})},
      {"workspace", object_of({{"configuration", true}, {"workspaceFolders", true}})},
      {"window", object_of({{"workDoneProgress", true}})},
      {"textDocument",
       object_of({
           {"synchronization", object_of({{"didSave", true}})},
           {"publishDiagnostics", object_of({{"relatedInformation", false}})},
           {"completion", object_of({{"completionItem", object_of({{"snippetSupport", false},
                                                                   {"documentationFormat",
                                                                    json::Value::array({"plaintext"})}})}})},
       })},
  });
  // The process id lets a server notice that its client has died and exit by itself.
  return object_of({
      {"processId", process_id},
      {"clientInfo", object_of({{"name", "halvern-engine"}})},
      {"rootUri", uri},
      {"workspaceFolders", json::Value::array({object_of({{"uri", uri}, {"name", name}})})},
      {"capabilities", std::move(capabilities)},
  });
}

std::vector<CodeProblem> problems_from_diagnostics(const CodeDocument& doc, const std::vector<LspDiagnostic>& list,
                                                   PositionEncoding encoding) {
  std::vector<CodeProblem> problems = lsp_diagnostics_to_problems(list, doc.text, doc.keep_tabs, encoding);
  // Stable, so that problems at the same line and column keep the server's order.
  std::stable_sort(problems.begin(), problems.end(), [](const CodeProblem& a, const CodeProblem& b) {
    return std::pair(a.line, a.column) < std::pair(b.line, b.column);
  });
  return problems;
}

namespace {

// Both didChange builders end here, with the contentChanges array still open. The three closing
// braces end textDocument, the params and the message.
void end_did_change(std::string& out, const LspDocumentLink& link) {
  out += R"(],"textDocument":{"uri":)";
  json::append_json_string(out, link.uri);
  out += R"(,"version":)";
  out += std::to_string(link.protocol_version);
  out += "}}}";
}

}  // namespace

std::string did_change_message(const CodeDocument& doc) {
  // The link is dereferenced unchecked, so the document must be linked; send_did_change tests that
  // first.
  const LspDocumentLink& link = *doc.server_link;
  // Members in key order, as every message goes out. The text goes in as
  // disk_text gives it, escaped as it is turned back, in one pass into the
  // message's own buffer.
  std::string out = lsp_notification_start("textDocument/didChange");
  // An eighth on top of the text leaves room for escapes: 8,000 bytes of text reserve 9,000 plus
  // the URI and the fixed parts. A text with more escapes only makes the buffer grow.
  out.reserve(out.size() + doc.text.size() + doc.text.size() / 8 + link.uri.size() + 96);
  out += R"({"contentChanges":[{"text":")";
  // The line ends are JSON escapes, as a raw line break may not stand inside a JSON string.
  json::append_json_escaped(out, doc.text.str(),
                            {.line_end = doc.crlf ? "\\r\\n" : "\\n", .spaces_per_tab = doc.keep_tabs ? 4u : 0u});
  out += "\"}";
  end_did_change(out, link);
  return out;
}

std::optional<std::string> incremental_did_change_message(const CodeDocument& doc, PositionEncoding encoding) {
  const LspDocumentLink& link = *doc.server_link;
  // None here, as at each later return of none, makes send_did_change fall back to the whole text.
  const auto since = doc.edits_since(link.synced_version);
  if (!since) return std::nullopt;
  std::string out = lsp_notification_start("textDocument/didChange");
  out += R"({"contentChanges":[)";
  // Each edit from the text as the server has it, to the text after it.
  TextRope text = link.synced_text;
  // Adds up what the ranges carry. For a document of size 1,000, edits carrying 600 and 500 pass
  // after the first and give up at the second, with 1,100.
  std::size_t carried = 0;
  for (auto it = since->first; it != since->second; ++it) {
    // The text before and after the edit are both needed: the protocol reads each change's range
    // against the text left by the changes before it.
    TextRope after = text;
    if (!after.apply(it->op)) return std::nullopt;
    carried += append_content_changes(out, text, after, it->lines, {doc.keep_tabs, doc.crlf}, encoding);
    // Changes that carry more than the whole text are sent as the text.
    if (carried > doc.text.size()) return std::nullopt;
    text = std::move(after);
  }
  // The replay has to arrive at exactly the present text. Otherwise the server's copy would drift
  // from the document, and every later range would be measured on the wrong text.
  if (!(text == doc.text)) return std::nullopt;
  end_did_change(out, link);
  return out;
}

bool CodeWorkspace::root_is_trusted() const {
  // The comparison is by equality on the normalized path, so a listed parent does not cover the
  // folders inside it, and entries must be stored in the same normalized form.
  if (!root) return false;
  const std::string key = normalize_path(*root);
  return std::find(trusted_folders.begin(), trusted_folders.end(), key) != trusted_folders.end();
}

std::string CodeWorkspace::full_path(std::string_view path) const { return joined(root.value_or(""), path); }

void CodeWorkspace::open_on_server(std::size_t index) {
  CodeDocument& doc = documents[index];
  const CodeLanguage language = doc.language;
  // Servers are keyed by language and this folder, so documents under the same marker file share
  // one server, while another project of the same language gets its own.
  const std::string folder = server_root(root.value_or(""), doc.path, root_marker(language));
  LspServerKey key{language, folder};
  auto found = servers.find(key);
  if (found == servers.end()) {
    auto started = LspSession::start(language, folder);
    // Recording the failure also keeps later frames from trying to start the server again.
    if (!started) {
      record_server_failure(language, started.error().message);
      return;
    }
    LspSession& session = *started;
    // Registered under the id that the request below carries as last_id, so that handle_message
    // knows the answer.
    session.pending[session.next_id()] = PendingLspRequest{PendingLspRequest::Kind::Initialize};
    session.send(lsp_request(session.last_id, "initialize", initialize_params(folder, ::getpid())));
    found = servers.emplace(key, std::move(session)).first;
  }
  LspSession& session = found->second;
  const std::string full = full_path(doc.path);
  const std::string uri = path_to_file_uri(full);
  // Version 1 here must agree with the protocol version put in the link below; the first change
  // then goes out as 2.
  session.notify("textDocument/didOpen",
                 object_of({{"textDocument", object_of({{"uri", uri},
                                                         {"languageId", language_id(language)},
                                                         {"version", 1},
                                                         {"text", disk_text(doc)}})}}));
  // A Rust server such as rust-analyzer runs its compiler check on save, so this asks for those
  // problems before the person's first save.
  if (language == CodeLanguage::Rust) session.notify("textDocument/didSave", text_document_uri(uri));
  // Holds two counts: doc.version is the editor's own, the 1 after it the protocol's. The text is
  // kept as the base from which incremental changes are replayed.
  doc.server_link = LspDocumentLink{uri, normalize_path(full), std::move(key), doc.version, 1, doc.text};
}

void CodeWorkspace::send_did_change(std::size_t index) {
  if (index >= documents.size()) return;
  CodeDocument& doc = documents[index];
  // Nothing is sent when the server already has this version, so callers may call this freely.
  if (!doc.server_link || doc.server_link->synced_version == doc.version) return;
  LspDocumentLink& link = *doc.server_link;
  const auto session = servers.find(link.server);
  // Until the server has answered initialize, its documents wait as they
  // were opened: what it takes (ranges or whole texts) is not known yet,
  // and nothing piles up for a server that never answers.
  if (session != servers.end() && !session->second.initialized) return;
  // Raised before either message is built, because both read it from the link and the protocol
  // wants a higher version with each change.
  ++link.protocol_version;
  if (session != servers.end()) {
    std::optional<std::string> changes;
    if (session->second.incremental) changes = incremental_did_change_message(doc, session->second.encoding);
    session->second.notify_text(changes ? std::move(*changes) : did_change_message(doc));
  }
  // Set only after the message is built: the incremental one replays from the old synced version
  // and text.
  link.synced_version = doc.version;
  link.synced_text = doc.text;
}

void CodeWorkspace::send_did_save(std::size_t index) {
  // Edits still inside the quiet time go first, so that the server hears of the save with the
  // saved text in hand.
  send_did_change(index);
  if (index >= documents.size() || !documents[index].server_link) return;
  const LspDocumentLink& link = *documents[index].server_link;
  if (const auto session = servers.find(link.server); session != servers.end())
    session->second.notify("textDocument/didSave", text_document_uri(link.uri));
}

void CodeWorkspace::record_server_failure(CodeLanguage language, std::string message) {
  // The language's servers end in every folder, not just the one that failed.
  std::erase_if(servers, [&](const auto& entry) { return entry.first.language == language; });
  for (CodeDocument& doc : documents) {
    if (doc.language != language) continue;
    // A link left behind would name an erased server. The problems go too, as no newer list would
    // come to replace them.
    doc.server_link.reset();
    doc.problems.clear();
  }
  // update_language_servers skips a language that has an entry here, so the failure holds until
  // the entry is removed. The message is copied first, as the next line moves it away.
  server_failures[language] = message;
  show_notice(std::move(message), NoticeKind::Error);
}

void CodeWorkspace::request_server_completion() {
  // The request is cleared even when nothing can be asked, so it does not fire later for another
  // document.
  const bool asked = std::exchange(server_completion_requested, false);
  CodeDocument* doc = current_document();
  if (!asked || !doc || !doc->server_link) return;
  // The caret's position means something to the server only on the present text, so the quiet time
  // is not waited for.
  send_did_change(*current);
  // The new sequence replaces the one awaited, so a late answer to an earlier question no longer
  // matches.
  pending_completion = PendingCompletion{doc->path, ++completion_sequence, doc->version};
  const auto session = servers.find(doc->server_link->server);
  // A server still starting has the text as it was opened, not the caret's.
  if (session == servers.end() || !session->second.initialized) return;
  const ServerPosition at = caret_to_server_position(doc->text, doc->keep_tabs, doc->head, session->second.encoding);
  session->second.request(
      "textDocument/completion",
      object_of({{"textDocument", object_of({{"uri", doc->server_link->uri}})},
                 {"position", object_of({{"line", at.line}, {"character", at.character}})},
                 {"context", object_of({{"triggerKind", 1}})}}),
      PendingLspRequest{PendingLspRequest::Kind::Completion, completion_sequence});
}

void CodeWorkspace::update_language_servers() {
  // Without this no server is started and no edit is synced on a timer, but the steps below still
  // run.
  if (root_is_trusted()) {
    const CodeInstant t = now();
    for (std::size_t i = 0; i < documents.size(); ++i) {
      const CodeDocument& doc = documents[i];
      // A failed language is passed over, or its server would be started again on every frame.
      if (!is_server_language(doc.language) || server_failures.contains(doc.language)) continue;
      if (!doc.server_link)
        open_on_server(i);
      else if (t - doc.edited_at >= kSyncQuiet)
        send_did_change(i);
    }
  }

  // Asked before the servers are read, so that an answer to an older question read in this same
  // frame is already out of date.
  request_server_completion();

  // Updates and stopped servers are gathered first because applying a failure erases from the map
  // this loop walks.
  std::vector<LspUpdate> updates;
  std::vector<LspServerKey> stopped;
  for (auto& [key, session] : servers) {
    for (std::size_t n = 0; n < kLspMessagesPerFrame; ++n) {
      std::optional<json::Value> message = session.try_receive();
      if (!message) {
        // The end counts only once no message is left to read, so what a server said before it
        // stopped is still handled. If the frame's limit is reached first, the end is seen in a
        // later frame.
        if (session.inbox_ended()) {
          updates.push_back(update::Failure{std::string(lsp_program(key.language)) + " stopped", key.language});
          stopped.push_back(key);
        }
        break;
      }
      handle_message(session, *message, updates);
    }
    // A server that leaves its answers or what it is sent unread is
    // stopped: what waits for it would grow without end.
    if (const std::optional<std::string> why = session.overwhelmed();
        why && std::find(stopped.begin(), stopped.end(), key) == stopped.end()) {
      // The search through stopped above keeps one server from reporting two failures in a frame.
      updates.push_back(update::Failure{std::string(lsp_program(key.language)) + " stopped: " + *why, key.language});
      stopped.push_back(key);
    }
  }
  for (const LspServerKey& key : stopped) servers.erase(key);

  // A stopped server's failure comes after its own diagnostics and clears them. Diagnostics of
  // that language applied after the failure find no linked document.
  for (LspUpdate& u : updates) {
    std::visit(Overloaded{
                   [&](update::Failure& f) { record_server_failure(f.language, std::move(f.message)); },
                   [&](update::Diagnostics& d) {
                     // Servers may spell a file's URI differently from the one sent to them, so
                     // documents are matched by path key. A list for a file without a linked
                     // document is dropped.
                     const std::optional<std::string> key = file_uri_to_path_key(d.uri);
                     if (!key) return;
                     const auto doc = std::find_if(documents.begin(), documents.end(), [&](const CodeDocument& x) {
                       return x.server_link && x.server_link->path_key == *key;
                     });
                     if (doc == documents.end()) return;
                     const auto session = servers.find(doc->server_link->server);
                     doc->problems = problems_from_diagnostics(
                         *doc, d.list, session != servers.end() ? session->second.encoding : PositionEncoding::Utf16);
                   },
                   [&](update::Completion& c) {
                     // The answer must be to the latest question, for the document now shown, with
                     // no edit since: after questions 7 and 8, an answer to 7 is ignored.
                     const CodeDocument* doc = current_document();
                     if (!pending_completion || !doc || c.sequence != pending_completion->sequence ||
                         doc->path != pending_completion->path || doc->version != pending_completion->version)
                       return;
                     // The word's start is kept in the list, as accept_completion replaces from
                     // there to the caret.
                     const WordBefore word = word_before_caret(*doc);
                     std::vector<CompletionItem> items;
                     for (LspCompletionItem& item : rank_completion_items(std::move(c.items), word.prefix))
                       items.push_back({std::move(item.label), std::move(item.detail), std::move(item.insert_text)});
                     if (items.empty())
                       completions.reset();
                     else
                       completions = CompletionList{std::move(items), word.start, 0};
                   },
               },
               u);
  }
}

void CodeWorkspace::accept_completion(std::size_t index, std::optional<std::size_t> item) {
  if (!completions || index >= documents.size()) return;
  // Taken out and reset before the checks below, so the list closes even when the chosen item does
  // not exist.
  const CompletionList list = std::move(*completions);
  completions.reset();
  const std::size_t chosen = item.value_or(list.selected);
  if (chosen >= list.items.size()) return;
  CodeDocument& doc = documents[index];
  const CompletionItem& it = list.items[chosen];
  // The label is what gets inserted when the server gave no separate text. Both references point
  // into the local list, which outlives their use.
  const std::string& with = it.insert.value_or(it.label);
  // If the caret now stands before the list's start, this gives an empty range at the caret
  // instead of a backward one.
  const uint64_t from = std::min<uint64_t>(list.start, doc.head);
  // With a start of 10, the caret at 13 and "println" chosen, characters 10 to 13 are replaced and
  // the caret lands at 17.
  doc.edit(replacing(doc.text.chars(), from, doc.head, with), now());
  // Counted in characters, as the caret is, not in bytes: "é" moves it by one.
  doc.anchor = doc.head = from + count_chars(with);
  focus_editor = true;
}

}  // namespace hv::code
