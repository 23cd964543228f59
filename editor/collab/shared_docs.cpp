// Code files edited together: the host's text is the authority and numbers
// the edits it accepts; a member keeps one edit on its way and composes
// what it types meanwhile; each side transforms what it has not yet seen
// against what arrives. And the pass that keeps the code editor's buffers
// in step with the documents, taking up the editor's edits as it made them
// and handing it the others' as edits.

#include "code/workspace/document.h"
#include "editor/collab/file_sync.h"
#include "editor/collab/live_session.h"
#include "editor/collab/live_values.h"
#include "editor/collab/shared_projects.h"
#include "editor/collab/sync_paths.h"
#include "json/files/text_file.h"
#include "platform/fs/project_file.h"

namespace hv::editor {

namespace {

json::Value doc_message(std::string_view kind, const std::string& path) {
  json::Value m = json::Value::object();
  m.set("kind", kind);
  m.set("path", path);
  return m;
}

void send_refusal(LiveSession& s, PeerId peer, const std::string& path) {
  json::Value m = doc_message("doc", path);
  m.set("off", true);
  s.send_to(peer, std::move(m));
}

void send_member_edit(LiveSession& s, const std::string& path, const SharedDoc& doc) {
  json::Value m = doc_message("top", path);
  m.set("base", doc.rev);
  m.set("op", text_op_to_json(*doc.outstanding));
  s.send_to_host(std::move(m));
}

void broadcast_accepted(LiveSession& s, const std::string& path, const SharedDoc& doc, PeerId author,
                        const TextOp& edit) {
  json::Value m = doc_message("top", path);
  m.set("rev", doc.rev);
  m.set("from", author);
  m.set("op", text_op_to_json(edit));
  s.send_to(std::nullopt, std::move(m));
}

void push_history(SharedDoc& doc, TextOp edit) {
  doc.history.push_back(std::move(edit));
  while (doc.history.size() > kSharedHistory) {
    doc.history.pop_front();
    ++doc.history_start;
  }
}

// `a` then `b`, or `b` alone when there is no `a` or the two do not follow.
TextOp composed(const std::optional<TextOp>& a, const TextOp& b) {
  if (!a) return b;
  auto both = compose_text_ops(*a, b);
  return both ? std::move(*both) : b;
}

void resynchronise(LiveSession& s, const std::string& path, SharedDoc& doc) {
  doc.open = false;
  doc.editor_pending.reset();
  s.send_to_host(doc_message("open", path));
}

std::optional<std::string> path_text(const json::Value& m) {
  const json::Value* path = live_member(m, "path");
  if (!path || !path->is_string()) return std::nullopt;
  return std::string(path->as_string());
}

// The buffer's text edited by another editor's `edit`: the edit counter,
// time and modified flag with it, the caret and anchor moved through it,
// and the user's undo history moved through it too.
void replace_buffer(code::CodeDocument& d, const TextOp& edit, std::chrono::steady_clock::time_point now) {
  const std::uint64_t head = map_position(edit, d.head);
  const std::uint64_t anchor = map_position(edit, d.anchor);
  d.edit(edit, now, code::EditSource::Peer);
  d.head = head;
  d.anchor = anchor;
  d.pending_selection = std::pair{anchor, head};
}

// The buffer made a whole text that arrived, through where the two differ.
// Its undo steps were made on a text that is gone: moved through a diff,
// which may place the same change elsewhere, they would write what nobody
// made into the document everyone shares, so they go.
void reload_buffer(code::CodeDocument& d, const std::string& text, std::chrono::steady_clock::time_point now) {
  if (d.text == text) return;
  replace_buffer(d, diff_to_text_op(d.text.str(), text), now);
  d.history.clear();
}

// What this member typed and had not saved, given up when the host's
// text replaces the buffer (typed while away from the host, or before its
// text arrived), is not lost with it: a copy stays below
// .halvern/collab-conflicts, and the notice says where. False when the
// copy could not be made; the buffer is then left as it is.
bool keep_given_up_text(LiveSession& s, const code::CodeDocument& d, const std::string& incoming) {
  if (!d.dirty || d.text == incoming) return true;
  if (!s.text_conflict_folder) {
    auto claimed = claim_conflict_folder(s.project_folder, s.text_conflict_stamp);
    if (!claimed) {
      s.log("Kept " + d.path + " apart from the host's: your text could not be copied: " + claimed.error().message);
      return false;
    }
    s.text_conflict_folder = std::move(*claimed);
  }
  const std::string copy = std::string(kConflictsFolder) + "/" + *s.text_conflict_folder + "/" + d.path;
  if (auto written = write_project_file(s.project_folder, copy, d.text.str(), ProjectLinks::none); !written) {
    s.log("Kept " + d.path + " apart from the host's: your text could not be copied: " + written.error().message);
    return false;
  }
  s.log("The host's text of " + d.path + " replaced yours; your text is kept in " + copy);
  return true;
}

void mark_synced(SharedDoc& doc, const code::CodeDocument& d) {
  doc.shadow = d.text;
  doc.shadow_version = d.version;
  doc.shadow_serial = d.text_serial;
}

// What the user typed since the last synchronisation, as the edits were
// made; where the document no longer keeps them all (or was read again),
// where the two texts differ.
TextOp local_edits(const SharedDoc& doc, const code::CodeDocument& d) {
  if (d.text_serial == doc.shadow_serial)
    if (const auto since = d.edits_since(doc.shadow_version)) {
      TextOp all;
      all.retain(doc.shadow.chars());
      bool follows = true;
      for (auto it = since->first; follows && it != since->second; ++it) {
        auto both = compose_text_ops(all, it->op);
        follows = both.has_value();
        if (follows) all = std::move(*both);
      }
      if (follows) return all;
    }
  return diff_to_text_op(doc.shadow.str(), d.text.str());
}

}  // namespace

void send_document_to_peer(LiveSession& s, PeerId peer, const std::string& path) {
  auto it = s.documents.find(path);
  if (it == s.documents.end()) return;
  json::Value m = doc_message("doc", path);
  m.set("rev", it->second.rev);
  m.set("text", it->second.text);
  s.send_to(peer, std::move(m));
}

void host_open_document(LiveSession& s, PeerId sender, const json::Value& m) {
  auto path = path_text(m);
  if (!path || check_sync_path(*path)) return;
  if (s.documents.contains(*path)) return send_document_to_peer(s, sender, *path);
  if (s.documents.size() >= kSharedDocs) return send_refusal(s, sender, *path);
  auto file = open_project_file(s.project_folder, *path);
  if (!file) return send_refusal(s, sender, *path);
  auto bytes = file->read(kSharedDiskBytes + 1);
  if (!bytes || bytes->size() > kSharedDiskBytes || !json::is_utf8(*bytes)) return send_refusal(s, sender, *path);
  SharedDoc doc;
  doc.text = code::normalize_text(*bytes);
  doc.shadow = code::TextRope(doc.text);
  doc.open = true;
  s.documents.emplace(*path, std::move(doc));
  send_document_to_peer(s, sender, *path);
}

void host_accept_text_op(LiveSession& s, PeerId sender, const json::Value& m) {
  auto path = path_text(m);
  if (!path) return;
  // A script runs on the host's computer as surely as a build file does: the
  // same files as the saved changes need the host's leave.
  if (runs_code(*path) && !s.code_edits_allowed) return send_document_to_peer(s, sender, *path);
  auto it = s.documents.find(*path);
  if (it == s.documents.end()) return;
  SharedDoc& doc = it->second;
  auto reject = [&] { send_document_to_peer(s, sender, *path); };
  const auto base = live_unsigned_member(m, "base");
  const json::Value* op = live_member(m, "op");
  auto edit = op ? parse_text_op(*op) : Result<TextOp>(fail("no edit"));
  if (!edit) return reject();
  if (!base || *base < doc.history_start || *base > doc.rev) return reject();
  for (std::size_t i = *base - doc.history_start; i < doc.history.size(); ++i) {
    auto moved = transform_text_ops(*edit, doc.history[i]);
    if (!moved) return reject();
    *edit = std::move(moved->first);
  }
  auto text = apply_text_op(*edit, doc.text);
  if (!text || text->size() > kSharedTextBytes) return reject();
  doc.text = std::move(*text);
  ++doc.rev;
  push_history(doc, *edit);
  if (doc.in_editor) doc.editor_pending = composed(doc.editor_pending, *edit);
  broadcast_accepted(s, *path, doc, sender, *edit);
}

void handle_doc_message(LiveSession& s, const json::Value& m) {
  auto path = path_text(m);
  if (!path) return;
  auto it = s.documents.find(*path);
  if (it == s.documents.end()) return;
  SharedDoc& doc = it->second;
  if (const json::Value* off = m.find("off"); off && off->is_bool() && off->as_bool()) {
    doc.off = true;
    return;
  }
  const json::Value* text = m.find("text");
  if (!text || !text->is_string() || text->as_string().size() > kSharedTextBytes) {
    doc.off = true;
    return;
  }
  doc.text = std::string(text->as_string());
  doc.rev = live_unsigned_member(m, "rev").value_or(0);
  doc.open = true;
  doc.fresh = true;
  doc.editor_pending.reset();
  doc.outstanding.reset();
  doc.buffer.reset();
}

void handle_text_op_message(LiveSession& s, const json::Value& m) {
  auto path = path_text(m);
  if (!path) return;
  auto it = s.documents.find(*path);
  if (it == s.documents.end() || !it->second.open || it->second.off) return;
  SharedDoc& doc = it->second;
  const std::uint64_t r = live_unsigned_member(m, "rev").value_or(0);
  if (live_unsigned_member(m, "from") == s.self_id) {
    doc.rev = r;
    doc.outstanding = std::move(doc.buffer);
    doc.buffer.reset();
    if (doc.outstanding) send_member_edit(s, *path, doc);
    return;
  }
  if (r != doc.rev + 1) return resynchronise(s, *path, doc);
  const json::Value* op = m.find("op");
  auto edit = op ? parse_text_op(*op) : Result<TextOp>(fail("no edit"));
  if (!edit) return resynchronise(s, *path, doc);
  std::optional<TextOp> outstanding = doc.outstanding, buffer = doc.buffer;
  if (outstanding) {
    auto t = transform_text_ops(*outstanding, *edit);
    if (!t) return resynchronise(s, *path, doc);
    outstanding = std::move(t->first);
    *edit = std::move(t->second);
  }
  if (buffer) {
    auto t = transform_text_ops(*buffer, *edit);
    if (!t) return resynchronise(s, *path, doc);
    buffer = std::move(t->first);
    *edit = std::move(t->second);
  }
  auto text = apply_text_op(*edit, doc.text);
  if (!text) return resynchronise(s, *path, doc);
  TextOp pending = *edit;
  if (doc.editor_pending) {
    auto both = compose_text_ops(*doc.editor_pending, *edit);
    if (!both) return resynchronise(s, *path, doc);
    pending = std::move(*both);
  }
  doc.text = std::move(*text);
  doc.rev = r;
  doc.outstanding = std::move(outstanding);
  doc.buffer = std::move(buffer);
  doc.editor_pending = std::move(pending);
}

void submit_local_edit(LiveSession& s, const std::string& path, const TextOp& edit) {
  auto it = s.documents.find(path);
  if (it == s.documents.end()) return;
  SharedDoc& doc = it->second;
  if (s.is_host) {
    ++doc.rev;
    push_history(doc, edit);
    broadcast_accepted(s, path, doc, s.self_id, edit);
    return;
  }
  if (!doc.outstanding) {
    doc.outstanding = edit;
    send_member_edit(s, path, doc);
    return;
  }
  doc.buffer = composed(doc.buffer, edit);
}

void LiveSession::close_document(const std::string& path) {
  if (!is_host) {
    documents.erase(path);
    return;
  }
  if (auto it = documents.find(path); it != documents.end()) {
    it->second.in_editor = false;
    it->second.editor_pending.reset();
  }
}

void sync_editor_documents(LiveSession& s, std::vector<code::CodeDocument>& documents,
                           std::set<std::string>& registered, std::chrono::steady_clock::time_point now) {
  for (auto it = registered.begin(); it != registered.end();) {
    if (code::find_document_by_path(documents, *it)) {
      ++it;
      continue;
    }
    s.close_document(*it);
    it = registered.erase(it);
  }
  for (code::CodeDocument& d : documents) {
    if (!registered.contains(d.path)) {
      registered.insert(d.path);
      if (check_sync_path(d.path)) continue;
      auto existing = s.documents.find(d.path);
      if (s.is_host && existing != s.documents.end()) {
        SharedDoc& doc = existing->second;
        doc.in_editor = true;
        doc.editor_pending.reset();
        reload_buffer(d, doc.text, now);
        mark_synced(doc, d);
      } else if (s.is_host) {
        if (s.documents.size() >= kSharedDocs || d.text.size() > kSharedDiskBytes) continue;
        SharedDoc doc;
        doc.text = d.text.str();
        mark_synced(doc, d);
        doc.open = doc.in_editor = true;
        s.documents.emplace(d.path, std::move(doc));
      } else {
        if (s.documents.size() >= kSharedDocs && existing == s.documents.end()) continue;
        SharedDoc doc;
        doc.text = d.text.str();
        mark_synced(doc, d);
        doc.in_editor = true;
        s.documents[d.path] = std::move(doc);
        s.send_to_host(doc_message("open", d.path));
      }
    }
    auto found = s.documents.find(d.path);
    if (found == s.documents.end()) continue;
    SharedDoc& doc = found->second;
    if (doc.off || !doc.open) continue;
    if (doc.fresh) {
      doc.fresh = false;
      doc.editor_pending.reset();
      if (!keep_given_up_text(s, d, doc.text)) {
        // Unshared while it stays open, rather than lose what was typed.
        doc.off = true;
        continue;
      }
      reload_buffer(d, doc.text, now);
      mark_synced(doc, d);
      continue;
    }
    const bool typed = d.version != doc.shadow_version || d.text_serial != doc.shadow_serial;
    if (!typed && !doc.editor_pending) continue;
    const TextOp local = local_edits(doc, d);
    TextOp remote;
    if (doc.editor_pending) remote = std::move(*doc.editor_pending);
    else remote.retain(doc.shadow.chars());
    doc.editor_pending.reset();
    auto t = transform_text_ops(local, remote);
    if (!t) {
      reload_buffer(d, doc.text, now);
      mark_synced(doc, d);
      continue;
    }
    bool applied = true;
    if (!t->first.only_retains()) {
      auto text = apply_text_op(t->first, doc.text);
      applied = text.has_value();
      if (applied) {
        doc.text = std::move(*text);
        submit_local_edit(s, d.path, t->first);
      }
    }
    // The other editors' edits into the buffer as they were made; a buffer
    // whose own edit could not be placed takes the document's text.
    if (!applied) reload_buffer(d, doc.text, now);
    else if (!t->second.only_retains()) replace_buffer(d, t->second, now);
    mark_synced(doc, d);
  }
}

}  // namespace hv::editor
