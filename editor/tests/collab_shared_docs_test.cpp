// Code files edited together: the host's authority and history, a member's
// outstanding and buffered edit, resynchronising, protected paths and
// limits, and the pass that keeps editor buffers in step, with three
// editors typing into one file at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "code/workspace/document.h"
#include "editor/tests/collab_live_room.h"

namespace hv::editor {
namespace {

using testing::J;
using testing::text_of;
namespace fs = std::filesystem;

struct DocFolder {
  fs::path dir = fs::temp_directory_path() / ("hv-shared-docs-" + std::to_string(::getpid()));
  DocFolder() { fs::create_directories(dir / "scripts"); }
  ~DocFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& path, const std::string& bytes) { std::ofstream(dir / path, std::ios::binary) << bytes; }
};

SharedDoc open_doc(std::string text, std::uint64_t rev = 0) {
  SharedDoc d;
  d.shadow = code::TextRope(text);
  d.text = std::move(text);
  d.rev = rev;
  d.open = true;
  return d;
}

json::Value top(std::string_view path, std::uint64_t base, std::string_view op) {
  return J(std::string(R"({"kind":"top","path":")") + std::string(path) + R"(","base":)" + std::to_string(base) +
           R"(,"op":)" + std::string(op) + "}");
}

TEST(SharedDocs, HostTransformsAgainstItsHistoryAndRejectsWhatItCannotPlace) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  h.code_edits_allowed = true;  // the script is one anyone may edit
  h.documents["scripts/a.luau"] = open_doc("abc");
  for (int i = 0; i < 7; ++i) submit_local_edit(h, "scripts/a.luau", *parse_text_op(J("[3]")));
  // Revisions 6 and 7 insert in front; an edit on revision 5 moves past them.
  h.documents["scripts/a.luau"].history[5] = *parse_text_op(J(R"(["x",3])"));
  h.documents["scripts/a.luau"].history[6] = *parse_text_op(J(R"(["y",4])"));
  h.documents["scripts/a.luau"].text = "yxabc";
  h.outgoing.clear();

  host_accept_text_op(h, 3, top("scripts/a.luau", 5, R"([3,"!"])"));
  EXPECT_EQ(h.documents["scripts/a.luau"].text, "yxabc!");
  ASSERT_EQ(h.outgoing.size(), 1u);
  EXPECT_EQ(text_of(h.outgoing[0].message), R"({"from":3,"kind":"top","op":[5,"!"],"path":"scripts/a.luau","rev":8,"v":1})");
  host_accept_text_op(h, 3, top("scripts/a.luau", 8, R"([6,"?"])"));
  EXPECT_EQ(h.documents["scripts/a.luau"].text, "yxabc!?");
  h.outgoing.clear();
  // A base from the future, an unreadable edit, or one for another length: the author gets the text.
  for (auto bad : {top("scripts/a.luau", 10, "[7]"), top("scripts/a.luau", 9, "[0]"), top("scripts/a.luau", 9, "[3]")}) {
    host_accept_text_op(h, 3, bad);
    ASSERT_EQ(h.outgoing.size(), 1u);
    EXPECT_EQ(text_of(h.outgoing[0].message), R"({"kind":"doc","path":"scripts/a.luau","rev":9,"text":"yxabc!?","v":1})");
    EXPECT_EQ(h.outgoing[0].to, std::optional<PeerId>(3));
    h.outgoing.clear();
  }
  host_accept_text_op(h, 3, top("scripts/none.luau", 0, "[1]"));
  EXPECT_TRUE(h.outgoing.empty());
}

TEST(SharedDocs, HostKeepsTheLast2000Edits) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  h.code_edits_allowed = true;  // the script is one anyone may edit
  h.documents["scripts/a.luau"] = open_doc("");
  TextOp add;
  for (int i = 0; i < 2'500; ++i) {
    add = TextOp{};
    add.retain(static_cast<std::uint64_t>(i)).insert("a");
    h.documents["scripts/a.luau"].text += "a";
    submit_local_edit(h, "scripts/a.luau", add);
  }
  const SharedDoc& d = h.documents["scripts/a.luau"];
  EXPECT_EQ(d.history.size(), 2'000u);
  EXPECT_EQ(d.history_start, 500u);
  h.outgoing.clear();
  TextOp at_start;
  at_start.insert("z");
  host_accept_text_op(h, 3, top("scripts/a.luau", 499, "[\"z\"]"));
  EXPECT_EQ(h.outgoing[0].message.find("kind")->as_string(), "doc");
  h.outgoing.clear();
  host_accept_text_op(h, 3, top("scripts/a.luau", 500, "[\"z\",500]"));
  EXPECT_EQ(h.outgoing[0].message.find("kind")->as_string(), "top");
  EXPECT_EQ(h.documents["scripts/a.luau"].text.size(), 2'501u);
}

TEST(SharedDocs, ProtectedFilesNeedTheOwnersLeave) {
  struct Case {
    std::string path;
    bool accepted;
  };
  const Case cases[] = {{"Game.JSON", false},       {"src/main.RS", false},         {"go.sum", false},
                        {"scripts/main.luau", false}, {"scripts/old.LUA", false},     {"levels/game.json", true},
                        {"notes/readme.md", true},    {"scenes/main.json", true}};
  for (bool allowed : {false, true}) {
    for (const Case& c : cases) {
      LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
      h.code_edits_allowed = allowed;
      h.documents[c.path] = open_doc("x");
      host_accept_text_op(h, 3, top(c.path, 0, R"([1,"y"])"));
      ASSERT_EQ(h.outgoing.size(), 1u);
      EXPECT_EQ(h.outgoing[0].message.find("kind")->as_string(), (c.accepted || allowed) ? "top" : "doc") << c.path;
    }
  }
}

TEST(SharedDocs, HostSharesFilesFromDiskWithinItsLimits) {
  DocFolder f;
  f.write("scripts/ok.luau", "a\r\n\tb");
  f.write("scripts/big.luau", std::string(kSharedDiskBytes + 1, 'x'));
  f.write("scripts/fits.luau", std::string(kSharedDiskBytes, 'x'));
  f.write("scripts/bad.luau", "\xff\xfe");
  LiveSession h = LiveSession::start(true, 1, std::nullopt, f.dir, LiveInstant{});
  auto ask = [&](const std::string& path) {
    h.outgoing.clear();
    host_open_document(h, 4, J(R"({"kind":"open","path":")" + path + "\"}"));
    return h.outgoing.empty() ? std::string() : text_of(h.outgoing[0].message);
  };
  EXPECT_EQ(ask("scripts/ok.luau"), R"({"kind":"doc","path":"scripts/ok.luau","rev":0,"text":"a\n    b","v":1})");
  EXPECT_EQ(ask("scripts/big.luau"), R"({"kind":"doc","off":true,"path":"scripts/big.luau","v":1})");
  EXPECT_EQ(ask("scripts/bad.luau"), R"({"kind":"doc","off":true,"path":"scripts/bad.luau","v":1})");
  EXPECT_EQ(ask("scripts/missing.luau"), R"({"kind":"doc","off":true,"path":"scripts/missing.luau","v":1})");
  EXPECT_EQ(ask("../outside.luau"), "");  // fails the path check: no answer at all
  EXPECT_NE(ask("scripts/fits.luau").find(R"("rev":0)"), std::string::npos);
  for (int i = h.documents.size(); i < 64; ++i) h.documents["scripts/f" + std::to_string(i) + ".luau"] = open_doc("");
  f.write("scripts/65.luau", "x");
  EXPECT_EQ(ask("scripts/65.luau"), R"({"kind":"doc","off":true,"path":"scripts/65.luau","v":1})");
}

TEST(SharedDocs, MembersKeepOneEditOnItsWayAndResynchroniseWhenLost) {
  LiveSession m = LiveSession::start(false, 2, 1, {}, LiveInstant{});
  m.documents["scripts/a.luau"] = open_doc("ab", 4);
  m.outgoing.clear();
  submit_local_edit(m, "scripts/a.luau", *parse_text_op(J(R"([2,"c"])")));
  submit_local_edit(m, "scripts/a.luau", *parse_text_op(J(R"([3,"d"])")));
  submit_local_edit(m, "scripts/a.luau", *parse_text_op(J(R"([4,"e"])")));
  ASSERT_EQ(m.outgoing.size(), 1u);
  EXPECT_EQ(text_of(m.outgoing[0].message), R"({"base":4,"kind":"top","op":[2,"c"],"path":"scripts/a.luau","v":1})");
  m.outgoing.clear();
  // The acknowledgement sends the buffered edit at once, on the new revision.
  handle_text_op_message(m, J(R"({"kind":"top","path":"scripts/a.luau","rev":5,"from":2,"op":[2,"c"]})"));
  ASSERT_EQ(m.outgoing.size(), 1u);
  EXPECT_EQ(text_of(m.outgoing[0].message), R"({"base":5,"kind":"top","op":[3,"de"],"path":"scripts/a.luau","v":1})");
  m.outgoing.clear();
  // A revision that skips one: the document waits for the whole text again.
  handle_text_op_message(m, J(R"({"kind":"top","path":"scripts/a.luau","rev":9,"from":3,"op":[5]})"));
  EXPECT_FALSE(m.documents["scripts/a.luau"].open);
  ASSERT_EQ(m.outgoing.size(), 1u);
  EXPECT_EQ(text_of(m.outgoing[0].message), R"({"kind":"open","path":"scripts/a.luau","v":1})");
  handle_doc_message(m, J(R"({"kind":"doc","path":"scripts/a.luau","rev":9,"text":"new"})"));
  const SharedDoc& d = m.documents["scripts/a.luau"];
  EXPECT_TRUE(d.open && d.fresh);
  EXPECT_EQ(d.text, "new");
  EXPECT_EQ(d.rev, 9u);
  EXPECT_FALSE(d.outstanding || d.buffer);
  // Too long a text refuses the document; so does "off".
  json::Value huge = J(R"({"kind":"doc","path":"scripts/a.luau","rev":1})");
  huge.set("text", std::string(kSharedTextBytes + 1, 'x'));
  handle_doc_message(m, huge);
  EXPECT_TRUE(m.documents["scripts/a.luau"].off);
  handle_doc_message(m, J(R"({"kind":"doc","path":"scripts/none.luau","rev":1,"text":""})"));
  EXPECT_FALSE(m.documents.contains("scripts/none.luau"));
}

code::CodeDocument buffer(std::string path, std::string text) {
  code::CodeDocument d;
  d.path = std::move(path);
  d.text = d.saved_text = code::TextRope(text);
  return d;
}

TEST(SharedDocs, EditorPassMovesTheCaretThroughOthersEdits) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  h.code_edits_allowed = true;  // the script is one anyone may edit
  std::vector<code::CodeDocument> docs{buffer("scripts/a.luau", "0123456789xyz")};
  std::set<std::string> registered;
  sync_editor_documents(h, docs, registered, {});
  ASSERT_TRUE(h.documents.contains("scripts/a.luau"));
  ASSERT_TRUE(h.documents["scripts/a.luau"].in_editor);
  // A member inserts "z" at 3 while the user types "ab" at 10.
  host_accept_text_op(h, 3, top("scripts/a.luau", 0, R"([3,"z",10])"));
  docs[0].set_text("0123456789abxyz", {});
  docs[0].head = docs[0].anchor = 12;
  const std::uint64_t version = docs[0].version;
  h.outgoing.clear();
  sync_editor_documents(h, docs, registered, {});
  EXPECT_EQ(docs[0].text, "012z3456789abxyz");
  EXPECT_EQ(docs[0].head, 13u);
  EXPECT_EQ(docs[0].pending_selection, (std::pair<std::uint64_t, std::uint64_t>{13, 13}));
  EXPECT_EQ(docs[0].version, version + 1);
  EXPECT_TRUE(docs[0].dirty);
  ASSERT_EQ(h.outgoing.size(), 1u);
  EXPECT_EQ(text_of(*h.outgoing[0].message.find("op")), R"([11,"ab",3])");
  EXPECT_EQ(h.documents["scripts/a.luau"].text, docs[0].text);
  // Nothing to do until something changes.
  h.outgoing.clear();
  sync_editor_documents(h, docs, registered, {});
  EXPECT_TRUE(h.outgoing.empty());
  EXPECT_EQ(docs[0].version, version + 1);
  // Closing the tab keeps the host's document for the members.
  docs.clear();
  sync_editor_documents(h, docs, registered, {});
  EXPECT_TRUE(registered.empty());
  EXPECT_FALSE(h.documents["scripts/a.luau"].in_editor);
}

// The host's buffer takes the live document's text whole (a member had the
// file open first, after the host came back from a crash with its unsaved
// lines brought back): its undo steps were made on a text that is gone, and
// Ctrl+Z after it changes nothing rather than writing what nobody made into
// the document everyone shares.
TEST(SharedDocs, ABufferThatTookTheSharedTextWholeHasNothingToUndo) {
  struct Case {
    const char* name;
    code::TextOp typed;  // the brought-back lines, on "x\n"
  };
  for (const Case& c : {Case{"lines after", code::TextOp().retain(2).insert("x\nx\n")},
                        Case{"lines before", code::TextOp().insert("x\nx\n").retain(2)}}) {
    SCOPED_TRACE(c.name);
    LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
    h.documents["scripts/a.luau"] = open_doc("x\n");
    std::vector<code::CodeDocument> docs{buffer("scripts/a.luau", "x\n")};
    ASSERT_TRUE(docs[0].edit(c.typed, {}));
    std::set<std::string> registered;
    sync_editor_documents(h, docs, registered, {});
    EXPECT_EQ(docs[0].text, "x\n");
    EXPECT_FALSE(docs[0].undo({}));
    EXPECT_EQ(docs[0].text, "x\n");
    EXPECT_EQ(h.documents["scripts/a.luau"].text, "x\n");
  }
}

TEST(SharedDocs, TheEditorsEditsGoOutAsTheyWereMadeNotAsADiffOfTheTexts) {
  LiveSession h = LiveSession::start(true, 1, std::nullopt, {}, LiveInstant{});
  std::vector<code::CodeDocument> docs{buffer("scripts/a.luau", "aaa")};
  std::set<std::string> registered;
  sync_editor_documents(h, docs, registered, {});
  h.outgoing.clear();
  // An "a" typed in front of "aaa", then "b" after it: a diff of the two
  // texts would put the first at the end.
  ASSERT_TRUE(docs[0].edit(code::TextOp().insert("a").retain(3), {}));
  ASSERT_TRUE(docs[0].edit(code::TextOp().retain(1).insert("b").retain(3), {}));
  sync_editor_documents(h, docs, registered, {});
  ASSERT_EQ(h.outgoing.size(), 1u);
  EXPECT_EQ(text_of(*h.outgoing[0].message.find("op")), R"(["ab",3])");
  // A text read again (not an edit the document kept) goes out by where
  // the two differ.
  docs[0].reload_text("abaaaz", 0);
  h.outgoing.clear();
  sync_editor_documents(h, docs, registered, {});
  ASSERT_EQ(h.outgoing.size(), 1u);
  EXPECT_EQ(text_of(*h.outgoing[0].message.find("op")), R"([5,"z"])");
  EXPECT_EQ(h.documents["scripts/a.luau"].text, "abaaaz");
}

// What a member typed before the host's text arrived (or while away from
// the host) gives way to it in the buffer, but is not lost: a copy stays
// below .halvern/collab-conflicts, one folder for the session, and the
// notice says where. A buffer with nothing unsaved is replaced without a
// copy, and one whose copy cannot be made stays as it is, unshared.
TEST(SharedDocs, AMembersTypingTheHostsTextReplacesIsKeptApart) {
  DocFolder f;
  LiveSession m = LiveSession::start(false, 2, 1, f.dir, LiveInstant{});
  m.outgoing.clear();
  std::vector<code::CodeDocument> docs{buffer("scripts/a.luau", "local"), buffer("scripts/b.luau", "b"),
                                       buffer("scripts/c.luau", "c")};
  std::set<std::string> registered;
  sync_editor_documents(m, docs, registered, {});
  ASSERT_EQ(m.outgoing.size(), 3u);
  EXPECT_EQ(text_of(m.outgoing[0].message), R"({"kind":"open","path":"scripts/a.luau","v":1})");
  docs[0].set_text("local typing", {});
  docs[2].set_text("c typed", {});
  sync_editor_documents(m, docs, registered, {});
  EXPECT_EQ(m.outgoing.size(), 3u);  // stays local
  (void)m.take_log();
  for (const char* path : {"scripts/a.luau", "scripts/b.luau", "scripts/c.luau"})
    handle_doc_message(m, J(std::string(R"({"kind":"doc","path":")") + path + R"(","rev":3,"text":"host text"})"));
  sync_editor_documents(m, docs, registered, {});
  for (const code::CodeDocument& d : docs) {
    EXPECT_EQ(d.text, "host text") << d.path;
    EXPECT_TRUE(d.dirty);
  }
  const std::string kept = ".halvern/collab-conflicts/" + m.text_conflict_stamp;
  EXPECT_TRUE(m.text_conflict_stamp.starts_with("text-"));
  auto read = [&](const std::string& path) {
    std::ifstream in(f.dir / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(kept + "/scripts/a.luau"), "local typing");
  EXPECT_EQ(read(kept + "/scripts/c.luau"), "c typed");
  EXPECT_FALSE(fs::exists(f.dir / kept / "scripts/b.luau")) << "nothing of b's was unsaved";
  EXPECT_EQ(m.take_log(), (std::vector<std::string>{
                              "The host's text of scripts/a.luau replaced yours; your text is kept in " + kept +
                                  "/scripts/a.luau",
                              "The host's text of scripts/c.luau replaced yours; your text is kept in " + kept +
                                  "/scripts/c.luau",
                          }));
  // Closing and opening again starts over.
  std::vector<code::CodeDocument> none;
  sync_editor_documents(m, none, registered, {});
  EXPECT_FALSE(m.documents.contains("scripts/a.luau"));
  m.outgoing.clear();
  sync_editor_documents(m, docs, registered, {});
  EXPECT_EQ(m.outgoing.size(), 3u);
  EXPECT_FALSE(m.documents["scripts/a.luau"].open);

  // Where no copy can be made (the kept folder's place is a file), the
  // buffer keeps what was typed and the file is not shared while open.
  fs::create_directories(f.dir / "blocked/.halvern");
  f.write("blocked/.halvern/collab-conflicts", "a file");
  LiveSession n = LiveSession::start(false, 2, 1, f.dir / "blocked", LiveInstant{});
  std::vector<code::CodeDocument> typed{buffer("scripts/a.luau", "local")};
  std::set<std::string> seen;
  sync_editor_documents(n, typed, seen, {});
  typed[0].set_text("local typing", {});
  handle_doc_message(n, J(R"({"kind":"doc","path":"scripts/a.luau","rev":3,"text":"host text"})"));
  sync_editor_documents(n, typed, seen, {});
  EXPECT_EQ(typed[0].text, "local typing");
  EXPECT_TRUE(n.documents["scripts/a.luau"].off);
  const auto said = n.take_log();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].starts_with("Kept scripts/a.luau apart from the host's: your text could not be copied: "))
      << said[0];
}

TEST(SharedDocs, ThreeEditorsTypingAtOnceEndWithOneText) {
  DocFolder f;
  f.write("scripts/main.luau", "print('hi')\n");
  testing::LiveRoom room(2, f.dir);
  for (LiveSession& s : room.peers) s.outgoing.clear();
  for (LiveSession& s : room.peers) s.scene = SceneSync{SceneState::Live};
  for (LiveSession& s : room.peers) s.code_edits_allowed = true;
  std::vector<std::vector<code::CodeDocument>> editors(3, {buffer("scripts/main.luau", "print('hi')\n")});
  std::vector<std::set<std::string>> registered(3);
  auto frame = [&] {
    room.deliver();
    for (std::size_t i = 0; i < 3; ++i) sync_editor_documents(room.peers[i], editors[i], registered[i], {});
  };
  frame();
  frame();
  std::mt19937 rng(7);
  std::vector<std::string> typed(3);
  for (int step = 0; step < 400; ++step) {
    for (std::size_t i = 0; i < 3; ++i) {
      code::CodeDocument& d = editors[i][0];
      if (rng() % 3 == 0) continue;
      const std::string word = std::string(1, char('a' + i)) + std::to_string(step) + " ";
      // At a word's start, so that no one's word is cut by another's.
      std::string text = d.text.str();
      std::size_t at = advance_chars(text, 0, rng() % (count_chars(text) + 1));
      while (at > 0 && at < text.size() && text[at - 1] != ' ') ++at;
      text.insert(at, word);
      d.set_text(text, {});
      typed[i] += word;
    }
    // Messages arrive only every few frames, so edits cross on the way.
    if (step % 3 == 0) room.deliver(1);
    for (std::size_t i = 0; i < 3; ++i) sync_editor_documents(room.peers[i], editors[i], registered[i], {});
  }
  for (int i = 0; i < 10; ++i) frame();
  const std::string result = editors[0][0].text.str();
  EXPECT_EQ(editors[1][0].text, result);
  EXPECT_EQ(editors[2][0].text, result);
  EXPECT_EQ(room.host().documents["scripts/main.luau"].text, result);
  // Every typed word is there.
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t from = 0;
    while (from < typed[i].size()) {
      const std::size_t end = typed[i].find(' ', from);
      const std::string word = typed[i].substr(from, end + 1 - from);
      EXPECT_NE(result.find(word), std::string::npos) << word;
      from = end + 1;
    }
  }
}

}  // namespace
}  // namespace hv::editor
