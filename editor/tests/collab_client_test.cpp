// The collaboration client against a scripted child: the lines it writes,
// exactly, and what each message does to its state.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "editor/collab/collab_client.h"
#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/collab/shared_projects.h"
#include "editor/collab/sync_sending.h"
#include "editor/tests/collab_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "platform/tests/scoped_env.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

using testing::file_part;
using testing::TempFolder;
using Clock = std::chrono::steady_clock;

// A stand-in for halvern-collab: as "client" it says what client-says holds
// and keeps every line it is given in client-input; otherwise it keeps its
// arguments in server-args and says what server-says holds. Either keeps
// its output open until its input ends, as the real program does.
class ScriptedCollab {
 public:
  // The folder's path goes into the script inside single quotes, so a path with spaces works. "$*"
  // joins the arguments with one space, which lets a test compare a whole command line as one
  // string. The order inside the script matters to the tests: the arguments are on disk before the
  // script speaks, and it opens client-input, emptying what an earlier child left there, after it
  // has spoken.
  explicit ScriptedCollab(std::string_view name = "scripted") : dir_(name) {
    const std::string d = dir_.path().string();
    dir_.write("halvern-collab",
               "#!/bin/sh\n"
               "if [ \"$1\" = client ]; then\n"
               "  shift; printf '%s\\n' \"$*\" > '" + d + "/client-args'\n"
               "  cat '" + d + "/client-says' 2>/dev/null\n"
               "  cat > '" + d + "/client-input'; exit 0\n"
               "fi\n"
               "printf '%s\\n' \"$*\" > '" + d + "/server-args'\n"
               "cat '" + d + "/server-says' 2>/dev/null\n"
               "cat > /dev/null\n");
    ::chmod((dir_.path() / "halvern-collab").c_str(), 0755);
  }
  fs::path program() const { return dir_.path() / "halvern-collab"; }
  const TempFolder& dir() const { return dir_; }
  // The script prints this file once, when it starts, so the lines must be set before the client
  // is started; a change made later is not seen by a running child.
  void server_says(const std::string& lines) const { dir_.write("server-says", lines); }
  void client_says(const std::string& lines) const { dir_.write("client-says", lines); }

  // The lines the child was given, once `count` of them are there.
  std::vector<std::string> input(std::size_t count, const char* file = "client-input") const {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      // Each pass reads the whole file again, so what the pass before found must go first or lines
      // would be counted twice.
      lines.clear();
      std::string text = dir_.read(file).value_or("");
      // A line counts once its line feed is there: "a\nb" gives just "a", so a line the child is
      // halfway through writing is not taken for a whole one.
      for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        lines.push_back(text.substr(start, lf - start));
      }
      if (lines.size() >= count) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "only " << lines.size() << " of " << count << " lines in " << file;
    return lines;
  }

 private:
  TempFolder dir_;
};

// Hands one line straight to the message handler, as text, without a child or its reader thread.
// The effect on the client can be checked as soon as this returns.
void line(CollabClient& c, std::string_view text) { handle_collab_client_line(c, text); }

// The member client's line that brings a peer's payload.
std::string msg_line(std::uint64_t from, const json::Value& data) {
  return R"({"line":{"data":)" + json::to_text(data) + R"(,"from":)" + std::to_string(from) +
         R"(,"type":"msg"},"type":"live"})";
}

// A file's bytes as a failure shows them: short ones whole, others by
// their size and hash.
std::string described(std::string_view bytes) {
  if (bytes.size() <= 64) return std::string(bytes);
  return std::to_string(bytes.size()) + " bytes hashing to " + std::to_string(content_hash(bytes));
}

// Every file below `folder`, described, by relative path.
std::map<std::string, std::string> files_below(const TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), folder.path()).generic_string();
    // A file that cannot be read still gets an entry, so it shows as a mismatch and not as a file
    // that is missing.
    files[relative] = described(folder.read(relative).value_or("unreadable"));
  }
  return files;
}

// Once the file sync's writer is done: what it did, on the client.
void settle(CollabClient& c) {
  if (c.file_sync) c.file_sync->wait_idle();
  collect_file_sync(c);
}

// Frames' sending of a resumed member's file list, until it has gone.
void wait_for_have_list(CollabClient& c) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (c.pending_have && Clock::now() < deadline) {
    send_have_list(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(c.pending_have) << "the file list never came";
}

// A client whose member client is the scripted child, in phase `phase`.
CollabClient scripted_client(const ScriptedCollab& script, CollabPhase phase = CollabPhase::Idle) {
  CollabClient c;
  c.program_path = script.program();
  // EXPECT and not ASSERT, because an ASSERT returns from its function without a value and this
  // one returns a client.
  EXPECT_TRUE(c.start());
  c.phase = phase;
  return c;
}

// The variable points at a missing file throughout the loop, so the case without a configured path
// has to fail through it as well. A failed start shows up in three places that must agree: the
// phase, the failure text and a status flagged as an error.
TEST(CollabClient, StartFailuresSayWhy) {
  ScopedEnv env("HALVERN_COLLAB_EXE", "/nonexistent/halvern-collab");
  struct Case {
    const char* what;
    std::optional<fs::path> program;
  };
  for (const Case& c : {Case{"the variable names a missing file", std::nullopt},
                        Case{"a configured path that is missing", fs::path("/nonexistent/other")},
                        Case{"an empty configured path", fs::path()}}) {
    SCOPED_TRACE(c.what);
    CollabClient client;
    client.program_path = c.program;
    EXPECT_FALSE(client.start());
    EXPECT_EQ(client.phase, CollabPhase::Failed);
    EXPECT_TRUE(client.failure.starts_with("The collab client did not start: ")) << client.failure;
    // The prefix alone would satisfy the check above; a reason has to follow it.
    EXPECT_NE(client.failure, "The collab client did not start: ");
    EXPECT_EQ(client.status, (CollabStatus{client.failure, true}));
  }
  // With neither a configured path nor the variable, the search ends at the folder of the running
  // program.
  env.set("HALVERN_COLLAB_EXE", std::nullopt);
  EXPECT_EQ(find_collab_exe(), program_path()->parent_path() / "halvern-collab");
}

// A program replaced on disk, by a build or an update, is for a moment
// missing or a file that cannot run yet: the editor on a copy starts from
// the next program given, and says why when none starts.
TEST(CollabClient, AnEditorOnACopyStartsFromTheFirstProgramThatRuns) {
  testing::TempFolder root("open-copy");
  // The space in the folder's name checks that the path reaches the started program as a single
  // argument.
  const fs::path copy = root.path() / "Halvern Projects" / "Demo";
  fs::create_directories(copy);
  // Each stand-in editor notes its name and arguments in the copy.
  auto stand_in = [&](const std::string& name) {
    // The first argument is where the script writes its note and the second goes into the note.
    // "first --edit" therefore shows both which program ran and that it was given the copy's path
    // and then --edit.
    root.write(name, "#!/bin/sh\necho \"" + name + " $2\" > \"$1/started\"\n");
    ::chmod((root.path() / name).c_str(), 0755);
    return root.path() / name;
  };
  const fs::path first = stand_in("first"), second = stand_in("second");
  const fs::path missing = root.path() / "gone";
  // A program still being written cannot start.
  const fs::path half = stand_in("half-written");
  // While a file is open for writing, Linux refuses to execute it and reports "Text file busy".
  // The descriptor has to stay open until the last case has run, or the half-written program would
  // start.
  const int writer = ::open(half.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  struct Case {
    const char* what;
    std::vector<fs::path> programs;
    std::string started;  // empty when none starts
    std::string error;
  };
  // When nothing starts, the error is that of the first program tried: with the missing one before
  // the busy one it is "No such file or directory", not "Text file busy". The text names the copy,
  // which is what the user asked to open, and not the program.
  const Case cases[] = {
      {"the program at its path", {first, second}, "first --edit", ""},
      {"the program gone from its path", {missing, second}, "second --edit", ""},
      {"the program half written at its path", {half, second}, "second --edit", ""},
      {"nothing that starts", {missing, half}, "", copy.string() + ": No such file or directory"},
      {"only a program still being written", {half}, "", copy.string() + ": Text file busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A note left by the case before would otherwise pass for this one's.
    fs::remove(copy / "started");
    const Status opened = start_editor_on(copy, c.programs);
    if (c.started.empty()) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(opened) << opened.error().message;
    // One deadline covers both waits below. The shell creates the file before echo writes to it,
    // so the file's existence is not enough: the second loop reads until there is something in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(copy / "started") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::optional<std::string> said;
    while (std::chrono::steady_clock::now() < deadline && (!said || said->empty()))
      said = root.read("Halvern Projects/Demo/started");
    EXPECT_EQ(said, c.started + "\n");
  }
  ::close(writer);
}

// The child's error output becomes the reason shown to the user. It is spawned here directly,
// without start(), so a small shell script can end in whatever way the case needs.
TEST(CollabClient, AChildsEndStopsTheSessionWithItsLastErrorLine) {
  struct Case {
    const char* script;
    std::string failure;
  };
  // The last line with text in it is the one used, trimmed of blanks and tabs at both ends:
  // "first" followed by a line of spaces and an empty line still gives "first". A child that wrote
  // nothing gives the sentence without a colon, and 500 letters are cut to 300.
  const Case cases[] = {
      {"printf '  \\tit broke  \\n' >&2; exit 1", "halvern-collab stopped: it broke"},
      {"printf 'first\\n   \\n\\n' >&2; exit 1", "halvern-collab stopped: first"},
      {"exit 0", "halvern-collab stopped"},
      {"head -c 500 /dev/zero | tr '\\0' e >&2; echo >&2; exit 1", "halvern-collab stopped: " + std::string(300, 'e')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CollabClient client;
    auto child = HelperProcess::spawn("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(child);
    client.member_client.emplace(std::move(*child));
    client.phase = CollabPhase::Connecting;
    // Says the check for a saved session was already made, so the polls below do nothing but
    // follow the child.
    bool checked = true;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // The poll that handles the child's end also lets go of member_client, which makes it the sign
    // that the failure has been recorded.
    while (client.member_client && Clock::now() < deadline) {
      poll_collab_client(client, std::nullopt, checked);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(client.phase, CollabPhase::Failed);
    EXPECT_EQ(client.failure, c.failure);
  }
}

// Plays a whole resume: resume, connect and members take ids 1 to 3, the file list goes out as a
// send without an id, and the next members request takes 4. A send that used up an id would make
// that last one 5.
TEST(CollabClient, RequestIdsRiseAcrossOperationsAndSendCarriesNone) {
  ScriptedCollab script;
  TempFolder project("resume");
  project.write("a.json", "{}");
  CollabClient c;
  c.program_path = script.program();
  // A store folder is passed on to the child as -store, which the arguments kept by the script
  // show further down.
  c.store_folder = script.dir().path() / "store";
  c.resume(project.path());
  EXPECT_EQ(c.phase, CollabPhase::Connecting);
  EXPECT_EQ(c.mode, CollabMode::Resume);
  line(c, R"({"member":{"role":"member"},"project":{"name":"Demo"},"type":"session"})");
  EXPECT_EQ(c.project_name, "Demo");
  EXPECT_EQ(c.role, SelfRole::Member);
  // The welcome supplies two ids needed later: the client's own, 8, and the owner's, 3, to which
  // the file list is addressed. It has to come before "connected", which looks for an owner among
  // the peers.
  line(c, R"({"line":{"online":[{"id":3,"member":"m3","name":"Ann","role":"owner"}],"type":"welcome",)"
          R"("you":{"id":8,"member":"m8","name":"Bo","role":"member"}},"type":"live"})");
  EXPECT_EQ(c.self_id, 8u);
  // A resumed member does not go live at once: it copies what it lacks from the owner first, and
  // its file list tells the owner what that is.
  line(c, R"({"type":"connected"})");
  EXPECT_EQ(c.phase, CollabPhase::Copying);
  EXPECT_EQ(c.status, (CollabStatus{"Copying the project", false}));
  // The files are listed off the main thread; the frames send the list.
  wait_for_have_list(c);
  line(c, R"({"line":{"id":"x","type":"leave"},"type":"live"})");
  const auto lines = script.input(5);
  // Asking for 0 lines does not wait, and need not: the script wrote its arguments before it took
  // in the five lines just read.
  EXPECT_EQ(script.input(0, "client-args")[0], "-store " + (script.dir().path() / "store").string());
  EXPECT_EQ(lines[0], R"({"id":1,"key":")" + session_key(project.path()) + R"(","op":"resume"})");
  EXPECT_EQ(lines[1], R"({"id":2,"op":"connect"})");
  EXPECT_EQ(lines[2], R"({"id":3,"op":"members"})");
  // A resumed member lists what it has, to the owner's peer id.
  EXPECT_EQ(lines[3], R"({"data":{"have":{"a.json":"08f44b07b5901a25"},"kind":"want_files","v":1},"op":"send","to":3})");
  // A leave whose id is no number still asks for the members.
  EXPECT_EQ(lines[4], R"({"id":4,"op":"members"})");
}

// A member whose connection fails, at the editor's start or later, stays a
// member (its panel offers Reconnect, not hosting its copy); one whose
// session the host no longer knows is nobody's member.
TEST(CollabClient, AFailedResumeLeavesAMemberAndAForgottenSessionNone) {
  struct Case {
    const char* answer;
    CollabPhase phase;
    SelfRole role;
  };
  const Case cases[] = {
      {R"({"message":"Cannot reach the host at 127.0.0.1:7780: Connection refused","type":"error"})",
       CollabPhase::Failed, SelfRole::Member},
      {R"({"code":"no_session","message":"no such session","type":"error"})", CollabPhase::Idle, SelfRole::Unknown},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    ScriptedCollab script;
    TempFolder project("resume-fails");
    CollabClient c;
    c.program_path = script.program();
    c.resume(project.path());
    // Resuming makes the client a member before the host has answered. That is why a failed
    // connection can leave it one.
    EXPECT_EQ(c.role, SelfRole::Member);
    line(c, k.answer);
    EXPECT_EQ(c.phase, k.phase);
    EXPECT_EQ(c.role, k.role);
  }
}

// The list a resumed member makes of its files belongs to that connection:
// a Disconnect while it is made lets it go, and the next connection never
// sends it.
TEST(CollabClient, AFileListBeingMadeDiesWithItsConnection) {
  ScriptedCollab first("first"), second("second"), third("third");
  TempFolder project("have-dies");
  // Fifty files of 20,000 bytes, a million in all, give the listing something to do while the
  // session is stopped; the last connection checks that its list names all fifty.
  for (int i = 0; i < 50; ++i) project.write("level/" + std::to_string(i) + ".json", std::string(20'000, 'x'));
  CollabClient c;
  c.program_path = first.program();
  // Runs the opening of a session up to Copying, with the owner under the given peer id. The
  // session line makes the client ask to connect, the welcome names the owner and "connected"
  // starts the listing.
  auto connect = [&](std::uint64_t owner) {
    c.resume(project.path());
    line(c, R"({"member":{"role":"member"},"project":{"name":"Demo"},"type":"session"})");
    line(c, R"({"line":{"online":[{"id":)" + std::to_string(owner) +
                R"(,"member":"m1","name":"Ann","role":"owner"}],"type":"welcome","you":{"id":9}},"type":"live"})");
    line(c, R"({"type":"connected"})");
  };
  connect(3);
  // Nothing has polled yet, so the list is still pending here even if the thread has finished it.
  // Without that the disconnect below would prove nothing.
  ASSERT_TRUE(c.pending_have);
  stop_session(c);
  EXPECT_FALSE(c.pending_have);

  c.program_path = second.program();
  c.resume(project.path());
  // The second connection gets no further than its resume request, so it starts no list of its
  // own. These 300 ms of frames give the first one's list time to turn up, should it have
  // survived.
  const auto until = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < until) {
    send_have_list(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // "saved" makes the client write a connect request, which serves as an end mark. Had a list gone
  // out during the frames above, it would stand in second place and the connect in third.
  line(c, R"({"type":"saved"})");
  auto lines = second.input(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(json::parse(lines[1])->find("op")->as_string(), "connect") << lines[1];

  // The next connection's list goes to its own owner, once.
  stop_session(c);
  c.program_path = third.program();
  connect(5);
  wait_for_have_list(c);
  line(c, R"({"type":"saved"})");
  lines = third.input(5);
  // The five are resume, connect, members, the file list and the connect that "saved" brings. A
  // list sent twice would make six or push the last connect out of its place.
  ASSERT_EQ(lines.size(), 5u);
  const auto want = json::parse(lines[3]);
  ASSERT_TRUE(want) << lines[3];
  // The owner has id 5 in this connection and had 3 in the first, so a list addressed with a
  // remembered id would show here.
  EXPECT_EQ(want->find("to")->number().u, 5u) << lines[3];
  EXPECT_EQ(want->find("data")->find("have")->size(), 50u) << lines[3];
  EXPECT_EQ(json::parse(lines[4])->find("op")->as_string(), "connect") << lines[4];
}

// Sets a client's phase and mode by hand, gives it the lines and compares where it ends up. The
// mode is part of a case because the same message can mean different things: "no_session" is
// forgotten quietly while resuming but is a failure while hosting.
TEST(CollabClient, TheDispatcherForEachMessage) {
  TempFolder project("dispatch");
  struct Case {
    const char* what;
    CollabPhase phase;
    CollabMode mode;
    std::vector<std::string> lines;
    CollabPhase after;
    // An empty status means the message cleared it. The text "before" means the message left it
    // alone, since the loop sets that before the first line.
    std::optional<CollabStatus> status;
  };
  // Errors end a session that is still connecting but not one that is live. "no such peer: 8" is
  // silent once 8 has left, as a line to it may have crossed its leaving, and shown while 8 is
  // still in the room. "connected" without a welcome that named an owner fails a member, whereas
  // the owner needs nobody else and goes live. Missing texts get a default wording.
  const Case cases[] = {
      {"no_session while resuming forgets", CollabPhase::Connecting, CollabMode::Resume,
       {R"({"code":"no_session","message":"gone","type":"error"})"}, CollabPhase::Idle, std::nullopt},
      {"no_session while hosting fails", CollabPhase::Connecting, CollabMode::Host,
       {R"({"code":"no_session","message":"gone","type":"error"})"}, CollabPhase::Failed, CollabStatus{"gone", true}},
      {"an error while live is shown and the session goes on", CollabPhase::Live, CollabMode::Host,
       {R"({"message":"slow down","type":"error"})"}, CollabPhase::Live, CollabStatus{"slow down", true}},
      {"an error without a message", CollabPhase::Connecting, CollabMode::JoinByCode, {R"({"type":"error"})"},
       CollabPhase::Failed, CollabStatus{"the collab client failed", true}},
      {"an invite", CollabPhase::Live, CollabMode::Host,
       {R"({"expires_at":"2030-01-01 00:00:00 UTC","invite":"CODE","type":"invite"})"}, CollabPhase::Live,
       CollabStatus{"Code made: it works once, for 24 hours", false}},
      {"forgot", CollabPhase::Live, CollabMode::Resume, {R"({"type":"forgot"})"}, CollabPhase::Idle, std::nullopt},
      {"the live room closed", CollabPhase::Live, CollabMode::Resume, {R"({"reason":"net down","type":"live_closed"})"},
       CollabPhase::Failed, CollabStatus{"Left the live room: net down", true}},
      {"the live room closed without a reason", CollabPhase::Live, CollabMode::Resume, {R"({"type":"live_closed"})"},
       CollabPhase::Failed, CollabStatus{"Left the live room: the connection closed", true}},
      {"bye", CollabPhase::Live, CollabMode::Resume, {R"({"line":{"reason":"host quit","type":"bye"},"type":"live"})"},
       CollabPhase::Failed, CollabStatus{"host quit", true}},
      {"bye without a reason", CollabPhase::Live, CollabMode::Resume, {R"({"line":{"type":"bye"},"type":"live"})"},
       CollabPhase::Failed, CollabStatus{"the server closed the room", true}},
      {"a refused room line", CollabPhase::Live, CollabMode::Resume, {R"({"line":{"type":"error"},"type":"live"})"},
       CollabPhase::Live, CollabStatus{"the live room refused a line", true}},
      {"a line for a peer that has left says nothing", CollabPhase::Live, CollabMode::Host,
       {R"({"line":{"online":[{"id":3,"role":"owner"},{"id":8,"role":"member"}],"type":"welcome","you":{"id":3}},"type":"live"})",
        R"({"line":{"id":8,"type":"leave"},"type":"live"})",
        R"({"line":{"message":"no such peer: 8","type":"error"},"type":"live"})"},
       CollabPhase::Live, CollabStatus{"before", false}},
      {"a line for a peer still there is an error", CollabPhase::Live, CollabMode::Host,
       {R"({"line":{"online":[{"id":3,"role":"owner"},{"id":8,"role":"member"}],"type":"welcome","you":{"id":3}},"type":"live"})",
        R"({"line":{"message":"no such peer: 8","type":"error"},"type":"live"})"},
       CollabPhase::Live, CollabStatus{"no such peer: 8", true}},
      {"no owner online", CollabPhase::Connecting, CollabMode::Resume, {R"({"type":"connected"})"}, CollabPhase::Failed,
       CollabStatus{"The owner is not online; try again when they host", true}},
      {"the owner connected", CollabPhase::Connecting, CollabMode::Host,
       {R"({"member":{"role":"owner"},"project":{"name":"P"},"type":"session"})", R"({"type":"connected"})"},
       CollabPhase::Live, CollabStatus{"Hosting", false}},
      {"the owner left a member", CollabPhase::Live, CollabMode::Resume,
       {R"({"line":{"online":[{"id":3,"role":"owner"}],"type":"welcome","you":{"id":8}},"type":"live"})",
        R"({"line":{"id":3,"type":"leave"},"type":"live"})"},
       CollabPhase::Live, CollabStatus{"The host left; live edits pause until they return", true}},
      {"lines that say nothing", CollabPhase::Live, CollabMode::Resume,
       {"{}", "not json", "[1]", R"({"type":7})", R"({"type":"unknown"})", R"({"line":"x","type":"live"})"},
       CollabPhase::Live, CollabStatus{"before", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollabClient client;
    client.phase = c.phase;
    client.mode = c.mode;
    client.project_folder = project.path();
    client.status = CollabStatus{"before", false};
    for (const std::string& l : c.lines) line(client, l);
    EXPECT_EQ(client.phase, c.after);
    EXPECT_EQ(client.status, c.status);
  }
}

// Messages with fields missing or of the wrong type must still leave the client in a definite
// state, without an error from the parser's side.
TEST(CollabClient, SessionsRolesMembersAndInvites) {
  CollabClient c;
  c.mode = CollabMode::Resume;
  // Without a role in the message a resuming client counts as a member, and a missing name leaves
  // the project's name unset, not empty.
  line(c, R"({"member":{},"project":{},"type":"session"})");
  EXPECT_EQ(c.role, SelfRole::Member);
  EXPECT_EQ(c.project_name, std::nullopt);
  // The last two fields of a member are whether it is the owner and whether it is online. A has no
  // role and B no online flag, and both gaps read as false.
  line(c, R"({"members":[{"id":"a","name":"A","online":true},{"id":"b","name":"B","role":"owner"}],"type":"members"})");
  EXPECT_EQ(c.members, (std::vector<ProjectMember>{{"a", "A", false, true}, {"b", "B", true, false}}));
  // A list that is no array empties the members: the old ones are not kept.
  line(c, R"({"members":"none","type":"members"})");
  EXPECT_TRUE(c.members.empty());
  // The expiry is a number where text belongs. The code is still usable, so the invite is kept
  // with an empty expiry.
  line(c, R"({"expires_at":5,"invite":"CODE","type":"invite"})");
  ASSERT_TRUE(c.invite);
  EXPECT_EQ(c.invite->code, "CODE");
  EXPECT_EQ(c.invite->expires_at, "");
  // A welcome without "you": no id of its own, so no live session.
  line(c, R"({"line":{"online":[],"type":"welcome"},"type":"live"})");
  EXPECT_EQ(c.self_id, std::nullopt);
}

// Follows one member through both phases with three senders: 3 is the owner, 4 another member, and
// 99 is not in the room. What is accepted depends on the phase, on the sender and, for code, on
// what the owner last allowed.
TEST(CollabClient, WhoIsHeardWhileCopyingAndLive) {
  TempFolder project("heard");
  CollabClient c;
  c.project_folder = project.path();
  c.role = SelfRole::Member;
  c.mode = CollabMode::Resume;
  c.file_sync.emplace(project.path(), "1");
  line(c, R"({"line":{"online":[{"id":3,"name":"Ann","role":"owner"},{"id":4,"name":"Cy"}],"type":"welcome","you":{"id":8}},"type":"live"})");
  // Wraps a payload the way the member client does, but built as JSON values, so the payload can
  // be moved in.
  auto msg = [&](std::uint64_t from, json::Value data) {
    json::Value inner = json::Value::object();
    inner.set("data", std::move(data));
    inner.set("from", from);
    inner.set("type", "msg");
    json::Value outer = json::Value::object();
    outer.set("line", std::move(inner));
    outer.set("type", "live");
    line(c, json::to_text(outer));
  };
  c.phase = CollabPhase::Copying;
  // While copying only the owner's files count; a stranger's, a member's
  // and a delete are dropped, and so are their refusals and ends.
  msg(4, file_part("cy.json", 0, 1, "c"));
  msg(99, file_part("x.json", 0, 1, "x"));
  msg(3, file_part("ann.json", 0, 1, "a"));
  msg(3, testing::delete_message("ann.json"));
  msg(99, json::Value(*json::parse(R"({"kind":"refused","path":"a.rs"})")));
  msg(99, json::Value(*json::parse(R"({"kind":"files_done","count":0})")));
  // Accepted parts are written on another thread, so the files and changed_files can be looked at
  // only after this.
  settle(c);
  EXPECT_EQ(project.read("ann.json"), "a");
  EXPECT_FALSE(project.read("cy.json"));
  EXPECT_FALSE(project.read("x.json"));
  EXPECT_EQ(c.phase, CollabPhase::Copying);
  // The owner's delete was dropped as well: the file is still there and counts as changed once,
  // for its arrival.
  EXPECT_EQ(c.changed_files, (std::vector<std::string>{"ann.json"}));
  // Live: anyone's file is taken, and deletes too.
  c.phase = CollabPhase::Live;
  msg(4, file_part("cy.json", 0, 1, "c"));
  settle(c);
  EXPECT_EQ(project.read("cy.json"), "c");
  msg(4, testing::delete_message("cy.json"));
  settle(c);
  EXPECT_FALSE(project.read("cy.json"));
  // A bad file is the status, at once or once written.
  msg(4, file_part("dist/a.json", 0, 1, "c"));
  EXPECT_EQ(c.status, (CollabStatus{"\"dist/a.json\" is in a folder sync skips", true}));
  // The owner's refusal, with and without a path.
  msg(3, json::Value(*json::parse(R"({"kind":"refused","path":"src/a.rs"})")));
  EXPECT_EQ(c.status, (CollabStatus{"The host did not take src/a.rs: code edits are off", true}));
  msg(3, json::Value(*json::parse(R"({"kind":"refused"})")));
  EXPECT_EQ(c.status, (CollabStatus{"The host did not take a file: code edits are off", true}));

  // Code comes only from the owner until the owner allows code edits; a
  // peer who says so itself is not heard.
  msg(4, file_part("scripts/x.luau", 0, 1, "x"));
  EXPECT_EQ(c.status, (CollabStatus{"Did not take Cy's change to scripts/x.luau: code comes only from the host", true}));
  // The ending .rs makes this a change to code, and deleting code falls under the same rule as
  // writing it.
  msg(4, testing::delete_message("ann.json.rs"));
  msg(4, json::Value(*json::parse(R"({"allowed":true,"kind":"code_edits"})")));
  // This file counts as code too. It is the probe for the line before it: had peer 4's own
  // permission been believed, the file would be on disk at the end.
  msg(4, file_part("game.json", 0, 1, "x"));
  // The owner's code is taken whether or not code edits are allowed, which separates the rule
  // about the sender from the rule about the file.
  msg(3, file_part("scripts/y.luau", 0, 1, "y"));
  settle(c);
  EXPECT_FALSE(project.read("scripts/x.luau"));
  EXPECT_FALSE(project.read("game.json"));
  EXPECT_EQ(project.read("scripts/y.luau"), "y");
  // The same message that peer 4 sent to no effect counts when it comes from peer 3. Afterwards
  // the script refused earlier goes through unchanged.
  msg(3, json::Value(*json::parse(R"({"allowed":true,"kind":"code_edits","v":1})")));
  msg(4, file_part("scripts/x.luau", 0, 1, "x"));
  settle(c);
  EXPECT_EQ(project.read("scripts/x.luau"), "x");
}

// The owner's side of the same rule: a refusal is shown to the owner and also sent to the peer
// whose change it was, so that the peer's editor can say why nothing happened.
TEST(CollabClient, TheOwnerRefusesCodeWhileCodeEditsAreOff) {
  ScriptedCollab script;
  TempFolder project("protected");
  CollabClient c = scripted_client(script, CollabPhase::Live);
  c.role = SelfRole::Owner;
  c.project_folder = project.path();
  c.file_sync.emplace(project.path(), "1");
  // Only peer 5 is entered in the room. Peer 7 stays unknown on purpose and gets the name "Peer 7"
  // in the status.
  c.peers[5] = RoomPeer{"m5", "Bo", false};
  auto msg = [&](std::uint64_t from, const json::Value& data) {
    line(c, R"({"line":{"data":)" + json::to_text(data) + R"(,"from":)" + std::to_string(from) +
                R"(,"type":"msg"},"type":"live"})");
  };
  // The arguments of file_part are the path, the offset, the file's full size and the bytes: this
  // is the first two of four bytes.
  msg(5, file_part("src/a.rs", 0, 4, "fn"));
  EXPECT_EQ(c.status, (CollabStatus{"Refused Bo's change to src/a.rs: Allow Code Edits is off", true}));
  // Cleared so that a status set by the next message would be seen; the text would be the same as
  // the one already there.
  c.status.reset();
  msg(5, file_part("src/a.rs", 2, 4, "()"));  // a later part: dropped without a word
  EXPECT_EQ(c.status, std::nullopt);
  msg(7, testing::delete_message("game.json"));
  EXPECT_EQ(c.status, (CollabStatus{"Refused Peer 7's change to game.json: Allow Code Edits is off", true}));
  // Scripts run as code too; what runs nothing is taken.
  msg(5, file_part("scripts/a.luau", 0, 1, "x"));
  EXPECT_EQ(c.status, (CollabStatus{"Refused Bo's change to scripts/a.luau: Allow Code Edits is off", true}));
  msg(5, file_part("scenes/a.json", 0, 1, "y"));
  settle(c);
  EXPECT_FALSE(project.read("scripts/a.luau"));
  EXPECT_EQ(project.read("scenes/a.json"), "y");
  EXPECT_FALSE(project.read("src/a.rs"));
  // Four changes to code were refused but three refusals went out. The part at offset 2 brought
  // none, so a file of many parts is answered once, at its first part.
  const auto lines = script.input(3);
  EXPECT_EQ(lines[0], R"({"data":{"kind":"refused","path":"src/a.rs","v":1},"op":"send","to":5})");
  EXPECT_EQ(lines[1], R"({"data":{"kind":"refused","path":"game.json","v":1},"op":"send","to":7})");
  EXPECT_EQ(lines[2], R"({"data":{"kind":"refused","path":"scripts/a.luau","v":1},"op":"send","to":5})");
  // With code edits allowed the same file is taken, and the room hears it.
  c.set_allow_code_edits(true);
  msg(5, file_part("src/a.rs", 0, 2, "ok"));
  settle(c);
  EXPECT_EQ(project.read("src/a.rs"), "ok");
  // A newcomer is told what the owner allows, and so is everyone when the
  // owner comes back to the room.
  line(c, R"({"line":{"peer":{"id":6,"member":"m6","name":"Di","role":"member"},"type":"join"},"type":"live"})");
  line(c, R"({"line":{"online":[{"id":5,"role":"member"}],"type":"welcome","you":{"id":1}},"type":"live"})");
  // The members request has id 1 although five sends came before it, because sends take no number.
  // The newcomer's message is addressed to 6 alone; the last one, after the welcome, goes to the
  // room again.
  const auto all = script.input(7);
  EXPECT_EQ(all[3], R"({"data":{"allowed":true,"kind":"code_edits","v":1},"op":"send"})");
  EXPECT_EQ(all[4], R"({"data":{"allowed":true,"kind":"code_edits","v":1},"op":"send","to":6})");
  EXPECT_EQ(all[5], R"({"id":1,"op":"members"})");
  EXPECT_EQ(all[6], R"({"data":{"allowed":true,"kind":"code_edits","v":1},"op":"send"})");
}

// What a resumed member changes while the owner's copy runs reaches the
// owner once the copy is done; what the copy itself wrote goes back to nobody.
TEST(CollabClient, WhatAResumedMemberChangedDuringTheCopyIsSentOnceLive) {
  ScriptedCollab script("member-client");
  TempFolder project("changed-during-copy");
  project.write("old.json", "old");
  project.write("same.json", "same");
  CollabClient c;
  c.program_path = script.program();
  c.resume(project.path());
  line(c, R"({"member":{"role":"member"},"project":{"name":"Demo"},"type":"session"})");
  line(c, R"({"line":{"online":[{"id":3,"member":"m1","name":"Ann","role":"owner"}],"type":"welcome","you":{"id":9}},"type":"live"})");
  line(c, R"({"type":"connected"})");
  ASSERT_EQ(c.phase, CollabPhase::Copying) << (c.status ? c.status->text : "");
  // The saves below must come after the list was made. A list that already held the changed
  // contents would leave nothing to tell them from the files the connection started with.
  wait_for_have_list(c);

  // The member saves while the copy is under way; the owner's file lands.
  project.write("old.json", "changed while copying");
  project.write("new.json", "new");
  line(c, msg_line(3, file_part("theirs.json", 0, 6, "theirs")));
  // The count matches the one file the owner sent. The client goes live when that file has been
  // written, which is why the phase is checked after settle.
  line(c, msg_line(3, *json::parse(R"({"kind":"files_done","count":1})")));
  settle(c);
  ASSERT_EQ(c.phase, CollabPhase::Live);

  // The files sent, as the frames forward the scanner's reports.
  const auto files_sent = [&] {
    forward_file_changes(c);
    std::set<std::string> sent;
    const std::string text = script.dir().read("client-input").value_or("");
    for (std::size_t start = 0, lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
      const auto op = json::parse(text.substr(start, lf - start));
      const json::Value* data = op ? op->find("data") : nullptr;
      if (data && json::string_member(*data, "kind") == "file") sent.insert(json::string_member(*data, "path"));
    }
    return sent;
  };
  // Changes are reported by a scan that runs at its own pace, so the two expected files may take
  // several rounds to appear.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (files_sent().size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A scan more, in case the copy's own file were to be echoed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  // An exact comparison: same.json must be absent because nobody changed it, and theirs.json
  // because the copy wrote it.
  EXPECT_EQ(files_sent(), (std::set<std::string>{"new.json", "old.json"}));
  stop_session(c);
}

// The same copy ends differently by mode. A join leaves a new folder for another editor to open,
// so its session is over; a resume goes on in the folder that is already open.
TEST(CollabClient, AFinishedCopyOpensAJoinedProjectOrGoesLive) {
  for (CollabMode mode : {CollabMode::JoinByCode, CollabMode::Resume}) {
    TempFolder project(mode == CollabMode::JoinByCode ? "joined" : "resumed");
    CollabClient c;
    c.mode = mode;
    c.role = SelfRole::Member;
    c.phase = CollabPhase::Copying;
    c.project_folder = project.path();
    c.file_sync.emplace(project.path(), "1");
    c.peers[3] = RoomPeer{"m3", "Ann", true};
    // The member's own version differs from the one the owner sends, so taking the owner's
    // replaces it. This is the one replaced copy the resumed status reports.
    project.write("a.json", "mine");
    line(c, R"({"line":{"data":)" + json::to_text(file_part("a.json", 0, 6, "theirs")) +
                R"(,"from":3,"type":"msg"},"type":"live"})");
    line(c, R"({"line":{"data":)" + json::to_text(file_part("b.json", 0, 1, "b")) + R"(,"from":3,"type":"msg"},"type":"live"})");
    // The skipped file is listed beside the count and is not part of it: two files were sent and
    // two are counted.
    line(c, R"({"line":{"data":{"count":2,"kind":"files_done","skipped":[{"path":"huge.bin","size":16500000}]},"from":3,"type":"msg"},"type":"live"})");
    // "files_done" can be handled while the writer is still busy with the files, so the end of the
    // copy is reached here and not when the message comes.
    settle(c);
    if (mode == CollabMode::JoinByCode) {
      EXPECT_EQ(c.phase, CollabPhase::Idle);
      // Nothing is opened yet. The folder is left in copied_project for a later frame to pick up,
      // and the file sync is gone by then.
      EXPECT_EQ(c.copied_project, project.path());
      EXPECT_EQ(c.status, (CollabStatus{"Copied 2 files", false}));
      EXPECT_FALSE(c.file_sync);
    } else {
      EXPECT_EQ(c.phase, CollabPhase::Live);
      // Only from now on are the member's own changes looked for and sent.
      EXPECT_TRUE(c.change_scanner);
      EXPECT_EQ(c.skipped_files, (std::vector<std::pair<std::string, std::uint64_t>>{{"huge.bin", 16500000}}));
      // Both a.json and b.json changed, but only a.json had an earlier version to keep, hence 2
      // and 1.
      EXPECT_EQ(c.status,
                (CollabStatus{"Up to date: 2 files changed, 1 replaced copies kept in .halvern/collab-conflicts", false}));
    }
  }
}

// The thread that reads the member client's output parses each line and
// decodes a peer's file part there; the frames get the value, the decoded
// bytes and no text.
TEST(CollabClient, TheMemberClientsLinesArriveParsedWithAFilePartDecoded) {
  ScriptedCollab script;
  json::Value bad = file_part("b.json", 0, 3, "abc");
  // Valid base64 followed by a line break: the decoder has to be strict and reject the whole part,
  // not skip the break.
  bad.set("data", "YWJj\n");
  // As deep as JSON may go, read on the reader's own small stack.
  const std::string deep = R"({"a":)" + std::string(126, '[') + std::string(126, ']') + "}";
  // Five lines that differ in one respect each: a good part, a part that does not decode, deep
  // nesting, no JSON, and a message whose data looks like base64 but is not a file's. They must be
  // set before the client starts.
  script.client_says(msg_line(3, file_part("a.json", 0, 5, "hello")) + "\n" + msg_line(3, bad) + "\n" + deep +
                     "\nnot json\n" + R"({"type":"live","line":{"type":"msg","data":{"kind":"op","data":"YQ=="}}})" + "\n");
  CollabClient c = scripted_client(script);
  std::vector<CollabOutput> lines;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (lines.size() < 5 && Clock::now() < deadline) {
    // A drain returns what has arrived so far, perhaps nothing, so the results of several are
    // gathered in order.
    for (CollabOutput& out : drain_collab_output(c.member_client, c.last_child_error)) lines.push_back(std::move(out));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(lines.size(), 5u);
  for (const CollabOutput& out : lines) {
    EXPECT_EQ(out.kind, CollabOutput::Kind::Line);
    EXPECT_EQ(out.text, "");
    // The parsed result is there even for the line that is no JSON; in that one it is the message
    // inside that is missing.
    ASSERT_TRUE(out.ready);
  }
  ASSERT_TRUE(lines[0].ready->message);
  EXPECT_EQ(lines[0].ready->part, (DecodedPart{true, "hello"}));
  // The data is taken out of the parsed message once it is decoded, so a large part is not carried
  // to the main thread twice. The other fields must stay as they were.
  json::Value rest = file_part("a.json", 0, 5, "hello");
  rest.erase("data");
  EXPECT_EQ(*lines[0].ready->message->find("line")->find("data"), rest);
  // A failed decoding still yields a part, marked false and empty. That lets the receiver tell bad
  // data from a message that had no file part.
  EXPECT_EQ(lines[1].ready->part, (DecodedPart{false, ""}));
  EXPECT_TRUE(lines[2].ready->message);
  EXPECT_FALSE(lines[2].ready->part);
  EXPECT_FALSE(lines[3].ready->message);
  // Only a file part's data is decoded.
  EXPECT_FALSE(lines[4].ready->part);
  EXPECT_EQ(lines[4].ready->message->find("line")->find("data")->find("data")->as_string(), "YQ==");
}

// File parts that come through the member client, parsed and decoded off
// the main thread, leave the same files on disk and the same status as the
// same payloads given to the file sync directly.
TEST(CollabClient, FilePartsThroughTheMemberClientApplyAsTheyDoDirectly) {
  // A thousand bytes more than one part can hold, so the file has to be split in two.
  std::string bytes(kSyncPartBytes + 1000, '\0');
  // The term i * 7 alone repeats after 256 bytes; adding i >> 9 shifts the pattern by one every
  // 512 bytes, so lost or swapped blocks are more likely to change the result. It also runs
  // through every byte value, zero included.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  // Replaces the data of a good part with any JSON value, leaving path, offset and size valid, so
  // the data is the sole reason for a refusal.
  auto with_data = [](json::Value part, json::Value data) {
    part.set("data", std::move(data));
    return part;
  };
  auto error = [](std::string text) { return std::optional<CollabStatus>(CollabStatus{std::move(text), true}); };
  std::vector<json::Value> two_files = file_part_messages("assets/big.bin", bytes);
  ASSERT_EQ(two_files.size(), 2u);
  // An empty file still needs one part, of size 0 with no bytes, or the receiver would not hear of
  // it.
  two_files.push_back(file_part("empty.txt", 0, 0, ""));
  // Three of six bytes: a file that stays open for a second part.
  const json::Value start = file_part("a.json", 0, 6, "abc");
  struct Case {
    const char* what;
    std::vector<json::Value> payloads;
    std::map<std::string, std::string> files;
    std::optional<CollabStatus> status;
  };
  // The cases with "start" have 3 of 6 bytes in. Four more would make 7, over the size, and offset
  // 4 leaves a gap at 3. After a bad part the file is given up, so even the correct part that
  // follows is an error, and being the last one it is the status. No failed case leaves a file
  // behind, not even a partial one.
  const Case cases[] = {
      {"a file of two parts and an empty file", two_files, {{"assets/big.bin", described(bytes)}, {"empty.txt", ""}},
       std::nullopt},
      {"a line break in the data", {with_data(start, "YWJj\n")}, {}, error("a.json: data is not base64")},
      {"the URL-safe alphabet", {with_data(start, "-_-_")}, {}, error("a.json: data is not base64")},
      {"a length that is no multiple of four", {with_data(start, "YWJ")}, {}, error("a.json: data is not base64")},
      {"padding inside", {with_data(start, "YQ==YWJj")}, {}, error("a.json: data is not base64")},
      {"data that is no text", {with_data(start, 5)}, {}, error("a.json: data is not base64")},
      {"no data", {with_data(start, json::Value())}, {}, error("a.json: data is not base64")},
      {"a part over 512 KiB", {file_part("a.json", 0, kSyncFileBytes, std::string(kSyncPartBytes + 1, 'x'))}, {},
       error("a.json: sent a part over 512 KiB")},
      {"a total over 16 MB", {file_part("a.json", 0, kSyncFileBytes + 1, "x")}, {}, error("a.json: is over the 16 MB sync limit")},
      {"more bytes than its size", {start, file_part("a.json", 3, 6, "defg")}, {}, error("a.json: more bytes than its size")},
      {"a part that skips bytes", {start, file_part("a.json", 4, 6, "de")}, {}, error("a.json: parts arrived out of order")},
      {"a bad part drops its file", {start, with_data(file_part("a.json", 3, 6, "def"), "ZG=m"), file_part("a.json", 3, 6, "def")},
       {}, error("a.json: a part arrived without its start")},
      {"a bad path", {file_part("dist/a.json", 0, 1, "x")}, {}, error("\"dist/a.json\" is in a folder sync skips")},
  };
  ScriptedCollab script;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempFolder through("through"), direct("direct");
    // The welcome goes first so that peer 3 is known as the owner by the time its parts are
    // handled.
    std::string said =
        R"({"line":{"online":[{"id":3,"name":"Ann","role":"owner"}],"type":"welcome","you":{"id":8}},"type":"live"})" "\n";
    for (const json::Value& payload : k.payloads) said += msg_line(3, payload) + "\n";
    // Once the members come, every part before them was handled.
    said += R"({"members":[{"id":"end"}],"type":"members"})" "\n";
    script.client_says(said);
    CollabClient c = scripted_client(script, CollabPhase::Live);
    // The child may have spoken already, but its lines wait for the first poll. These fields only
    // have to be set before that.
    c.role = SelfRole::Member;
    c.mode = CollabMode::Resume;
    c.project_folder = through.path();
    c.file_sync.emplace(through.path(), "1");
    bool checked = true;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The members list was empty at the start, so its first entry is the end mark coming through,
    // behind the parts in the same stream.
    while (c.members.empty() && Clock::now() < deadline) {
      poll_collab_client(c, std::nullopt, checked);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(c.members.empty()) << "the lines never came";
    // The end mark shows the parts were handled, not that the writer is done with them.
    settle(c);

    FileSyncState sync(direct.path(), "1");
    std::optional<CollabStatus> direct_status;
    for (const json::Value& payload : k.payloads) {
      // A part can bring an outcome at once or through the writer later. Waiting after each
      // payload keeps them in order, and the last error wins, just as a later status replaces an
      // earlier one on the client.
      std::vector<SyncOutcome> outcomes{sync.receive_file_part(3, payload)};
      sync.wait_idle();
      for (SyncOutcome& o : sync.take_finished()) outcomes.push_back(std::move(o));
      for (const SyncOutcome& o : outcomes) {
        if (o.kind == SyncOutcome::Kind::Error) direct_status = CollabStatus{o.text, true};
      }
    }
    EXPECT_EQ(c.status, k.status);
    EXPECT_EQ(direct_status, k.status);
    EXPECT_EQ(files_below(through), k.files);
    EXPECT_EQ(files_below(direct), k.files);
  }
}

// Hosting takes two children: first the server, then, once it says it is ready, the member client,
// which creates the project with the server's pin. Without a pin the second one is not started.
TEST(CollabStep, TheHostServersReadyLineStartsTheMemberClientWithCreate) {
  ScriptedCollab script;
  TempFolder game("Demo Game");
  struct Case {
    const char* what;
    std::string ready;
    std::optional<std::string> title;
    std::string create;  // empty: none is sent
    std::optional<CollabStatus> status;
  };
  const std::string key = session_key(game.path());
  // The project's name is the game's title or, without one, a name made from the folder's path. An
  // empty pin is treated like a missing one.
  const Case cases[] = {
      {"a titled game", R"({"pin":"p1","type":"ready"})", "Space Race",
       R"({"id":1,"key":")" + key + R"(","name":"Space Race","op":"create","owner_name":"Ann","pin":"p1","server":"127.0.0.1:7780"})",
       CollabStatus{"Starting the server", false}},
      {"no title: the folder's whole path, made safe", R"({"pin":"p2","type":"ready"})", std::nullopt,
       R"({"id":1,"key":")" + key + R"(","name":")" + shared_project_folder_name(game.path().string()) +
           R"(","op":"create","owner_name":"Ann","pin":"p2","server":"127.0.0.1:7780"})",
       CollabStatus{"Starting the server", false}},
      {"an empty pin", R"({"pin":"","type":"ready"})", "T", "", CollabStatus{"The server started without TLS", true}},
      {"no pin", R"({"type":"ready"})", "T", "", CollabStatus{"The server started without TLS", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lines left by the case before would satisfy the wait for one line and be compared with this
    // case's expectation.
    fs::remove(script.dir().path() / "client-input");
    // The two lines ahead of the ready line check that an unknown type and a line that is no JSON
    // are passed over without ending the wait.
    script.server_says("{\"type\":\"other\"}\nnot json\n" + c.ready + "\n");
    CollabClient client;
    client.program_path = script.program();
    client.display_name = "Ann";
    // An empty result means hosting was not refused. Whether the server really comes up is learned
    // from later polls.
    EXPECT_EQ(start_hosting(client, game.path(), c.title), std::nullopt);
    EXPECT_EQ(client.phase, CollabPhase::Connecting);
    EXPECT_EQ(client.role, SelfRole::Owner);
    bool checked = true;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Ends on either outcome: the member client exists, or the phase has left Connecting because
    // hosting failed.
    while (!client.member_client && client.phase == CollabPhase::Connecting && Clock::now() < deadline) {
      poll_collab_client(client, game.path(), checked);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(client.status, c.status);
    if (c.create.empty()) {
      EXPECT_EQ(client.phase, CollabPhase::Failed);
      EXPECT_FALSE(client.member_client);
      continue;
    }
    EXPECT_EQ(script.input(1)[0], c.create);
  }
}

// A refusal is the returned text and leaves the client as it was; a server that cannot be started
// returns nothing and shows in the phase and the failure text instead.
TEST(CollabHosting, StartHostingArgumentsAndItsRefusals) {
  ScriptedCollab script;
  TempFolder game("game");
  struct Case {
    const char* what;
    std::uint16_t port;
    std::optional<fs::path> data;
    std::string args;
  };
  // The live port is the one after the http port, 7000 giving 7001, except at 65535, which has no
  // successor in 16 bits and is used for both.
  const Case cases[] = {
      {"the default port", 7780, std::nullopt, "-http 0.0.0.0:7780 -live 0.0.0.0:7781 -self-signed -parent-stdin -ready-json"},
      {"the last port", 65535, std::nullopt,
       "-http 0.0.0.0:65535 -live 0.0.0.0:65535 -self-signed -parent-stdin -ready-json"},
      {"a data folder", 7000, fs::path("/srv/collab data"),
       "-http 0.0.0.0:7000 -live 0.0.0.0:7001 -self-signed -parent-stdin -ready-json -data /srv/collab data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the arguments of the case before could be read before the new child has written
    // its own.
    fs::remove(script.dir().path() / "server-args");
    CollabClient client;
    client.program_path = script.program();
    client.port = c.port;
    client.host_data_folder = c.data;
    // An address the user typed must survive hosting; detection is for a blank one.
    client.public_address = "typed.example:9";
    EXPECT_EQ(start_hosting(client, game.path(), "Game"), std::nullopt);
    EXPECT_EQ(script.input(1, "server-args")[0], c.args);
    EXPECT_EQ(client.public_address, "typed.example:9");
    EXPECT_EQ(client.project_folder, game.path());
    EXPECT_EQ(client.project_name, "Game");
    // Hosting again while connecting does nothing.
    EXPECT_EQ(start_hosting(client, game.path(), "Other"), std::nullopt);
    EXPECT_EQ(client.project_name, "Game");
  }
  CollabClient client;
  client.program_path = script.program();
  EXPECT_EQ(start_hosting(client, std::nullopt, "Game"), "The game folder is not known yet");
  EXPECT_EQ(client.phase, CollabPhase::Idle);
  client.program_path = script.dir().path() / "missing";
  EXPECT_EQ(start_hosting(client, game.path(), "Game"), std::nullopt);
  EXPECT_EQ(client.phase, CollabPhase::Failed);
  EXPECT_TRUE(client.failure.starts_with("The collab server did not start: ")) << client.failure;
}

TEST(CollabHosting, TheAddressIsDetectedOnlyForABlankAddressOffLoopback) {
  ScriptedCollab script;
  TempFolder game("address");
  // On a loopback address no other machine can connect, so there is no address to offer friends
  // and the field stays blank.
  for (const char* host : {"[::1]", "127.0.0.2", "localhost"}) {
    CollabClient c;
    c.program_path = script.program();
    c.bind_address = host;
    EXPECT_EQ(start_hosting(c, game.path(), "G"), std::nullopt);
    EXPECT_EQ(c.public_address, "") << host;
  }
  CollabClient c;
  c.program_path = script.program();
  // Spaces alone count as blank. The bind address is left at its default, which is not loopback,
  // so detection runs.
  c.public_address = "   ";
  EXPECT_EQ(start_hosting(c, game.path(), "G"), std::nullopt);
  // Compared with the function's own answer, since the address depends on the machine the test
  // runs on.
  EXPECT_EQ(c.public_address, detect_public_address());
  const std::pair<const char*, bool> loopback[] = {{"localhost", true}, {"127.9.9.9", true}, {"[::1]", true},
                                                   {"::1", true},       {"0.0.0.0", false},  {"10.0.0.1", false},
                                                   {"128.0.0.1", false}, {"[::]", false}};
  for (const auto& [host, is] : loopback) EXPECT_EQ(is_loopback_host(host), is) << host;
  // A machine without a network may give an empty address, which passes; what must not come back
  // is one that friends cannot use.
  const std::string detected = detect_public_address();
  EXPECT_FALSE(detected == "0.0.0.0" || detected.starts_with("127.") || detected == "::1") << detected;
}

TEST(CollabHosting, MakeCodeWritesTheAddressFriendsUse) {
  // A port the user typed wins over the configured one. An IPv6 address without brackets gets them
  // before the port is added, because its own colons would otherwise run into the port's.
  const std::tuple<const char*, std::uint16_t, const char*> cases[] = {
      {"192.168.1.20:7000", 7780, "192.168.1.20:7000"}, {"10.0.0.5", 7000, "10.0.0.5:7000"},
      {"fe80::1", 7000, "[fe80::1]:7000"},              {"[fe80::1]", 7000, "[fe80::1]:7000"},
      {"[fe80::1]:9", 7000, "[fe80::1]:9"},             {"  host.lan  ", 7780, "host.lan:7780"},
  };
  for (const auto& [typed, port, sent] : cases) EXPECT_EQ(invite_address(typed, port), sent) << typed;

  ScriptedCollab script;
  CollabClient c = scripted_client(script, CollabPhase::Live);
  c.port = 7000;
  c.role = SelfRole::Member;
  c.public_address = "10.0.0.5";
  make_code(c);  // a member: nothing
  c.role = SelfRole::Owner;
  c.phase = CollabPhase::Connecting;
  make_code(c);  // not live yet: nothing
  c.phase = CollabPhase::Live;
  c.public_address = "  ";
  // Refused for the missing address with a message, unlike the two calls above, which do nothing
  // because of the role and the phase.
  make_code(c);
  EXPECT_EQ(c.status, (CollabStatus{"Enter the address friends reach this PC at", true}));
  c.public_address = "fe80::1";
  make_code(c);
  make_code(c);  // a double click: the code asked for is still on its way
  // Once answered (a code, or an error), another click asks for another.
  handle_collab_client_line(c, R"({"type":"invite","invite":"CODE-1","expires_at":"tomorrow"})");
  ASSERT_TRUE(c.invite);
  EXPECT_EQ(c.invite->code, "CODE-1");
  make_code(c);
  handle_collab_client_line(c, R"({"type":"error","message":"the server is busy"})");
  // The error answered the second request, so a third may go out. A request that stayed open after
  // an error would block the button for the rest of the session.
  make_code(c);
  // Seven clicks, three requests, numbered 1 to 3: the clicks that were turned down wrote nothing
  // and used no id.
  EXPECT_EQ(script.input(3), (std::vector<std::string>{R"({"address":"[fe80::1]:7000","id":1,"op":"invite"})",
                                                        R"({"address":"[fe80::1]:7000","id":2,"op":"invite"})",
                                                        R"({"address":"[fe80::1]:7000","id":3,"op":"invite"})"}));
}

TEST(CollabHosting, JoiningStoppingAndLeaving) {
  ScriptedCollab script;
  CollabClient c;
  c.program_path = script.program();
  // A name of spaces is no name. The check comes before a child is started, and the failure does
  // not block the next attempt.
  join_with_code(c, "CODE", "   ");
  EXPECT_EQ(c.phase, CollabPhase::Failed);
  EXPECT_EQ(c.status, (CollabStatus{"Enter your name", true}));
  // Both the code and the name are trimmed, as a pasted code often brings a line break with it.
  join_with_code(c, "  CODE\n", "  Bo ");
  EXPECT_EQ(c.phase, CollabPhase::Connecting);
  EXPECT_EQ(c.mode, CollabMode::JoinByCode);
  EXPECT_EQ(c.role, SelfRole::Member);
  EXPECT_EQ(c.display_name, "Bo");
  EXPECT_EQ(c.status, (CollabStatus{"Joining", false}));
  EXPECT_TRUE(collab_busy(c));
  join_with_code(c, "OTHER", "Cy");  // busy: nothing
  // One line, from the first join: the second call neither wrote anything nor changed the name.
  EXPECT_EQ(script.input(1), (std::vector<std::string>{R"({"id":1,"invite":"CODE","name":"Bo","op":"join"})"}));
  // A stop asked for by the user is not a failure, so the client returns to Idle with no status at
  // all.
  stop_session(c);
  EXPECT_EQ(c.phase, CollabPhase::Idle);
  EXPECT_EQ(c.status, std::nullopt);
  EXPECT_FALSE(c.member_client);

  // Leave Project without a folder sends nothing but forgets the role.
  fs::remove(script.dir().path() / "client-input");
  CollabClient member = scripted_client(script, CollabPhase::Live);
  member.role = SelfRole::Member;
  leave_project(member);
  EXPECT_EQ(member.role, SelfRole::Unknown);
  member.project_folder = "/games/copy";
  // An unusual number makes the request recognisable. Had the first leave sent something, that
  // line, with a lower id, would be the first one in the file.
  member.next_request_id = 7;
  leave_project(member);
  EXPECT_EQ(script.input(1)[0], R"({"id":7,"key":"/games/copy","op":"forget"})");
}

// The caller keeps the flag that says the check was made. It turns true with the first frame that
// knows the game folder, and from then on the poll leaves the saved sessions alone.
TEST(CollabStep, TheSavedSessionResumesOnTheFirstFrameOnly) {
  ScriptedCollab script;
  TempFolder game("saved");
  const fs::path store = script.dir().path() / "store";
  fs::create_directories(store);
  // The stream is a temporary, so the file is closed and complete at the end of the statement,
  // before the poll reads it. The entries are keyed by folder, and the one for another folder must
  // not be picked.
  std::ofstream(store / "sessions.json")
      << R"({"sessions":{")" << session_key(game.path()) << R"(":{"role":"member"},"/other":{"role":"owner"}}})";
  CollabClient c;
  c.program_path = script.program();
  c.store_folder = store;
  bool checked = false;
  // A frame without a folder has nothing to look up, so it must leave the check to be made later.
  poll_collab_client(c, std::nullopt, checked);  // no game folder yet
  EXPECT_FALSE(checked);
  poll_collab_client(c, game.path(), checked);
  EXPECT_TRUE(checked);
  EXPECT_EQ(c.phase, CollabPhase::Connecting);
  EXPECT_EQ(script.input(1)[0], R"({"id":1,"key":")" + session_key(game.path()) + R"(","op":"resume"})");
  // Failing later does not bring the check back.
  c.stop_with_message("x");
  poll_collab_client(c, game.path(), checked);
  EXPECT_EQ(c.phase, CollabPhase::Failed);

  // Other roles, other folders and broken files do nothing.
  const std::pair<const char*, std::string> files[] = {
      {"an owner", R"({"sessions":{")" + session_key(game.path()) + R"(":{"role":"owner"}}})"},
      {"not json", "{"},
      {"sessions not an object", R"({"sessions":[]})"},
      {"a role that is no text", R"({"sessions":{")" + session_key(game.path()) + R"(":{"role":1}}})"},
  };
  for (const auto& [what, text] : files) {
    SCOPED_TRACE(what);
    std::ofstream(store / "sessions.json", std::ios::trunc) << text;
    CollabClient other;
    other.program_path = script.program();
    other.store_folder = store;
    // A new flag for each file, as a used one would skip the check and make the case pass without
    // reading anything.
    bool fresh = false;
    poll_collab_client(other, game.path(), fresh);
    EXPECT_EQ(other.phase, CollabPhase::Idle);
    EXPECT_FALSE(other.member_client);
  }
}

// Both results are handed over once: the frame that reports them also clears them on the client,
// so the next frame does not repeat the work.
TEST(CollabStep, ACopiedProjectOpensInANewEditorAndChangedFilesRefresh) {
  CollabClient c;
  bool checked = true;
  c.changed_files = {"a.json"};
  CollabFrame frame = poll_collab_client(c, std::nullopt, checked);
  EXPECT_TRUE(frame.refresh_files);
  EXPECT_TRUE(c.changed_files.empty());
  EXPECT_FALSE(poll_collab_client(c, std::nullopt, checked).refresh_files);

  std::vector<fs::path> opened;
  // Passed to the poll in place of the real opener, so no editor is started and the folder it was
  // asked to open can be checked.
  auto works = [&](const fs::path& f) -> Status {
    opened.push_back(f);
    return {};
  };
  c.copied_project = "/copies/Demo";
  frame = poll_collab_client(c, std::nullopt, checked, works);
  EXPECT_TRUE(frame.opened_copy);
  EXPECT_EQ(frame.notices, (std::vector<CollabNotice>{{"Opened /copies/Demo", false}}));
  EXPECT_EQ(opened, (std::vector<fs::path>{"/copies/Demo"}));
  EXPECT_FALSE(c.copied_project);

  // Set again because the successful opening took it.
  c.copied_project = "/copies/Demo";
  // The opener's error text becomes the notice as it is, flagged as an error. The folder is let go
  // all the same, or the failing attempt would be repeated in every frame.
  frame = poll_collab_client(c, std::nullopt, checked, [](const fs::path& f) -> Status {
    return fail(f.string() + ": Permission denied");
  });
  EXPECT_FALSE(frame.opened_copy);
  EXPECT_EQ(frame.notices, (std::vector<CollabNotice>{{"/copies/Demo: Permission denied", true}}));
  EXPECT_FALSE(c.copied_project) << "taken in every case";
}

}  // namespace
}  // namespace hv::editor
