// Google sign-in against a fake platform, with a stand-in that plays the
// browser: the status check, the start address, the callback, the
// exchange and its outcomes, and the browser opener's argument.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/files.h"
#include "player/google_auth/google_sign_in.h"
#include "player/tests/fake_platform.h"

namespace hv::player {
namespace {

using testing::FakePlatform;
using testing::UserFolders;
namespace go = google_outcome;

// Plays the browser: connects to the callback port named in the start
// address and sends the given requests, one connection each, keeping what
// came back. A request is sent in pieces split at kPause, a moment apart.
constexpr char kPause = '\x01';

// The sign-in calls open through settings(), and open starts the thread that plays the requests.
// The test then reads url() and answers(). An object plays its requests for one open only:
// assigning a new thread over one not yet joined would end the program.
class StandInBrowser {
 public:
  explicit StandInBrowser(std::vector<std::string> requests) : requests_(std::move(requests)) {}
  // Joined in the body, before the members go: the thread still uses the mutex and the answers,
  // which are destroyed before thread_ is.
  ~StandInBrowser() {
    if (thread_.joinable()) thread_.join();
  }
  // Returns as soon as the thread has started, so the caller is free to serve the callback while
  // the requests arrive. The address itself is never fetched; only its port is read. An address
  // without a port is refused and starts no thread.
  Status open(const std::string& url) {
    {
      std::lock_guard lock(mutex_);
      url_ = url;
    }
    std::smatch match;
    static const std::regex port_pattern("redirect_port=([0-9]+)");
    if (!std::regex_search(url, match, port_pattern)) return fail("no port");
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
    // The port is captured by value because url is a reference that may be gone while the thread
    // runs.
    thread_ = std::thread([this, port] {
      for (const std::string& request : requests_) {
        auto socket = net::connect_loopback(port);
        // When nothing listens any more, the remaining requests are dropped, so there can be fewer
        // answers than requests.
        if (!socket) return;
        for (std::size_t at = 0;;) {
          // With "ab", a pause and "cd", the first round finds the pause at 2 and sends "ab", then
          // at becomes 3. The second round finds none, sends "cd" and leaves the loop. The pause
          // character itself is never sent.
          const std::size_t pause = request.find(kPause, at);
          (void)net::send_all(*socket, std::string_view(request).substr(at, pause - at));
          if (pause == std::string::npos) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          at = pause + 1;
        }
        std::string answer;
        char buffer[4096];
        // Reads until the other side closes, a read fails or 5 s pass without data. A connection
        // closed without a reply gives an empty answer, which is kept too, so that answers stay in
        // step with requests.
        while (true) {
          auto got = net::receive(*socket, buffer, sizeof buffer, std::chrono::seconds(5));
          if (!got || *got == 0) break;
          answer.append(buffer, *got);
        }
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
      }
    });
    return {};
  }
  // The opener holds a pointer to this object, so the settings must not be used after it is gone.
  GoogleSettings settings(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    GoogleSettings out;
    out.open_browser = [this](const std::string& url) { return open(url); };
    out.callback_wait = wait;
    return out;
  }
  std::string url() {
    std::lock_guard lock(mutex_);
    return url_;
  }
  // Waits for the thread first, so the list is complete and needs no lock. It can be called again,
  // as the thread is then no longer joinable, and it gives an empty list if the browser was never
  // opened.
  std::vector<std::string> answers() {
    if (thread_.joinable()) thread_.join();
    return answers_;
  }

 private:
  std::vector<std::string> requests_;
  std::thread thread_;
  std::mutex mutex_;
  std::string url_;
  std::vector<std::string> answers_;
};

// Takes the outcome without waiting, so it relies on the sign-in having sent it by the time the
// call returns. The check is an EXPECT because an ASSERT cannot be used in a function that returns
// a value; a missing outcome becomes a failure text instead.
GoogleOutcome run_sign_in(GoogleSettings settings, std::string handle = "ann", std::string birthdate = "2001-04-09",
                          std::string name = "Ann") {
  auto channel = std::make_shared<Channel<GoogleOutcome>>();
  start_google_sign_in(ChannelSender<GoogleOutcome>(channel), std::move(settings), handle, birthdate, name);
  auto outcome = channel->try_recv();
  EXPECT_TRUE(outcome);
  return outcome ? std::move(*outcome) : GoogleOutcome(go::Failed{"no outcome"});
}

// Any other outcome gives a marker text, so a comparison fails with something readable and no null
// pointer is followed.
std::string failure_text(const GoogleOutcome& outcome) {
  auto* failed = std::get_if<go::Failed>(&outcome);
  return failed ? failed->text : "(not failed)";
}

TEST(GoogleSignIn, VerifierAndHash) {
  const std::string a = make_verifier(), b = make_verifier();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  // The known SHA-256 of "abc", in lowercase hex.
  EXPECT_EQ(hash_verifier("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(GoogleSignIn, TheStatusCheckDecidesWhetherToGoOn) {
  UserFolders folders(project::testing::current_test_name());
  struct Case {
    int status;
    std::string body;
    std::string failure;  // a prefix
  };
  const std::string off(kGoogleNotConfigured);
  // Only a JSON true turns the sign-in on: the string "true", a list and an object without the
  // field all count as not configured.
  const Case cases[] = {
      {500, "", "Google status: HTTP 500"},
      {200, "enabled", "status json: "},
      {200, R"({"enabled":false})", off},
      {200, R"({"enabled":"true"})", off},
      {200, R"([true])", off},
      {200, "{}", off},
  };
  for (const Case& c : cases) {
    // A new platform for each case, since a route's last reply stays queued: on a shared one, the
    // second case would still be answered with the first case's 500.
    FakePlatform platform(folders);
    platform.route("GET /v1/auth/google", c.status, c.body);
    StandInBrowser browser({});
    const std::string text = failure_text(run_sign_in(browser.settings()));
    EXPECT_TRUE(text.starts_with(c.failure)) << c.body << ": " << text;
    EXPECT_EQ(browser.url(), "") << "the browser opened for " << c.body;
  }
  // With nothing listening there is no HTTP status to report, so only the prefix is fixed.
  folders.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:" + std::to_string(project::testing::closed_port()));
  StandInBrowser browser({});
  EXPECT_TRUE(failure_text(run_sign_in(browser.settings())).starts_with("Google status: "));
}

TEST(GoogleSignIn, TheBrowserComesBackWithTheCode) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("GET /v1/auth/google", 200, R"({"enabled":true,"providers":["google"]})");
  platform.route("POST /v1/auth/google/exchange", 200, testing::auth_json("a1", "r1"));
  // The first request carries no code, so the wait must go on past it. In the second, the code is
  // not the first parameter and is encoded: %2F becomes a slash and + a space, giving "4/ab c".
  StandInBrowser browser({"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n",
                          "GET /?state=x&code=4%2Fab+c HTTP/1.1\r\nHost: x\r\n\r\n"});
  GoogleOutcome outcome = run_sign_in(browser.settings());
  auto* signed_in = std::get_if<go::SignedIn>(&outcome);
  ASSERT_TRUE(signed_in) << failure_text(outcome);
  EXPECT_EQ(signed_in->reply.access_token, "a1");

  auto answers = browser.answers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "");  // the icon request is closed unanswered
  EXPECT_EQ(answers[1],
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 153\r\nConnection: "
            "close\r\n\r\n<!doctype html><html><body style=\"font-family:sans-serif;padding:2rem\"><p>Signed in. You "
            "can close this tab and return to Halvern Rire.</p></body></html>");

  std::smatch match;
  const std::string url = browser.url();
  // The dots of the platform's address are escaped so that they match only dots. The hash is
  // captured for the comparison with the verifier below.
  ASSERT_TRUE(std::regex_match(url, match,
                               std::regex(std::regex_replace(platform.url(), std::regex("\\."), "\\.") +
                                          "/v1/auth/google/start\\?redirect_port=[0-9]+&verifier_hash=([0-9a-f]{64})")))
      << url;
  auto seen = platform.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/v1/auth/google/exchange");
  std::smatch body;
  // The pattern fixes the order of the fields as well, which is alphabetical.
  ASSERT_TRUE(std::regex_match(seen[1].body, body,
                               std::regex(R"re(\{"birthdate":"2001-04-09","code":"4/ab c","code_verifier":"([0-9a-f]{64})",)re"
                                          R"re("display_name":"Ann","handle":"ann"\})re")))
      << seen[1].body;
  // The start address carries only the hash and the exchange the verifier itself; the two must
  // belong together for the platform to match them.
  EXPECT_EQ(hash_verifier(body[1].str()), match[1].str());
  EXPECT_FALSE(seen[1].has_header("Authorization"));
}

// A request that comes in pieces is read whole: its code is not cut where
// the first piece ends.
TEST(GoogleSignIn, ARequestInPiecesIsReadWhole) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("GET /v1/auth/google", 200, R"({"enabled":true})");
  platform.route("POST /v1/auth/google/exchange", 200, testing::auth_json("a1", "r1"));
  // The first cut falls inside the code, so a reader that stopped at the first piece would
  // exchange "4/a". The second falls before the blank line that ends the headers.
  StandInBrowser browser({std::string("GET /?state=x&code=4%2Fa") + kPause + "b+c HTTP/1.1\r\nHost: x\r\n" + kPause +
                          "\r\n"});
  GoogleOutcome outcome = run_sign_in(browser.settings());
  ASSERT_TRUE(std::holds_alternative<go::SignedIn>(outcome)) << failure_text(outcome);
  auto seen = platform.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].body.find(R"("code":"4/ab c")"), std::string::npos) << seen[1].body;
  ASSERT_EQ(browser.answers().size(), 1u);
  EXPECT_TRUE(browser.answers()[0].starts_with("HTTP/1.1 200 OK\r\n")) << browser.answers()[0];
}

// A code parameter that is present but empty ends the wait, on any path, and it is left to the
// platform to refuse it.
TEST(GoogleSignIn, AnEmptyCodeIsStillExchanged) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("GET /v1/auth/google", 200, R"({"enabled":true})");
  platform.route("POST /v1/auth/google/exchange", 400, R"({"error":"invalid_code","message":"Bad code"})");
  StandInBrowser browser({"GET /done?code= HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(failure_text(run_sign_in(browser.settings())), "Bad code");
  auto seen = platform.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].body.find(R"("code":"")"), std::string::npos) << seen[1].body;
}

TEST(GoogleSignIn, NoCallbackTimesOut) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("GET /v1/auth/google", 200, R"({"enabled":true})");
  // A request without a code does not end the wait, so the short limit runs out.
  StandInBrowser browser({"GET /favicon.ico HTTP/1.1\r\n\r\n"});
  EXPECT_EQ(failure_text(run_sign_in(browser.settings(std::chrono::milliseconds(400)))), kGoogleTimedOut);
  // Another user's program that knows the port gets no answer, and its
  // code is not taken.
  StandInBrowser stranger({"GET /?code=stolen HTTP/1.1\r\n\r\n"});
  GoogleSettings foreign = stranger.settings(std::chrono::milliseconds(400));
  // Reports every connection as owned by a user id other than the current one.
  foreign.socket_owner = [](net::Endpoint, net::Endpoint) { return std::optional<uint32_t>(net::current_user() + 1); };
  EXPECT_EQ(failure_text(run_sign_in(foreign)), kGoogleTimedOut);
  // One empty answer: the connection was accepted and then closed without a byte.
  EXPECT_EQ(stranger.answers(), std::vector<std::string>{""});
  StandInBrowser refusing({});
  GoogleSettings settings = refusing.settings();
  settings.open_browser = [](const std::string&) -> Status { return fail("no browser here"); };
  EXPECT_EQ(failure_text(run_sign_in(settings)), "open browser: no browser here");
}

// Calls the exchange directly, without a browser. Missing profile data leads to NeedsProfile only
// if the field the platform asks for was left blank; if it was given, the platform's refusal is
// shown. The text is the message, else the error code, else the HTTP status.
TEST(GoogleSignIn, ExchangeOutcomes) {
  UserFolders folders(project::testing::current_test_name());
  struct Case {
    const char* label;
    int status;
    std::string body;
    std::string handle;
    std::string birthdate;
    std::string expected;  // "needs" or the failure text
  };
  const Case cases[] = {
      {"birthdate asked, none given", 422, R"({"error":"invalid_birthdate","message":"Too young"})", "ann", "",
       "needs"},
      {"birthdate asked, one given", 422, R"({"error":"invalid_birthdate","message":"Too young"})", "ann",
       "2020-01-01", "Too young"},
      {"handle asked, blank", 422, R"({"error":"handle_required"})", " \t", "2001-01-01", "needs"},
      {"handle asked, given", 422, R"({"error":"handle_required"})", "ann", "2001-01-01", "handle_required"},
      {"HTML error page", 500, "<html>oops</html>", "ann", "", "HTTP 500"},
      {"an error code only", 409, R"({"error":"handle_taken"})", "ann", "", "handle_taken"},
      {"a null message", 400, R"({"error":"x","message":null})", "ann", "", "HTTP 400"},
      {"no error code", 403, R"({"message":"Blocked"})", "ann", "", "Blocked"},
      {"unreadable success", 200, R"({"access_token":"a"})", "ann", "", "exchange reply: missing field"},
  };
  for (const Case& c : cases) {
    FakePlatform platform(folders);
    platform.route("POST /v1/auth/google/exchange", c.status, c.body);
    GoogleOutcome outcome = exchange_google_code("code verifier", c.handle, c.birthdate, "Ann");
    if (c.expected == "needs") {
      auto* needs = std::get_if<go::NeedsProfile>(&outcome);
      ASSERT_TRUE(needs) << c.label << ": " << failure_text(outcome);
      // The grant comes back unchanged, so that the sign-up can be finished with it once the
      // profile is filled in.
      EXPECT_EQ(needs->grant, "code verifier");
      EXPECT_EQ(needs->display_name, "Ann");
    } else {
      EXPECT_TRUE(failure_text(outcome).starts_with(c.expected)) << c.label << ": " << failure_text(outcome);
    }
    if (c.status == 200) {
      EXPECT_TRUE(failure_text(outcome).ends_with(R"(; body={"access_token":"a"})"));
    }
  }
  FakePlatform platform(folders);
  platform.route("POST /v1/auth/google/exchange", 422, R"({"error":"handle_required"})");
  auto channel = std::make_shared<Channel<GoogleOutcome>>();
  // A grant without a space is all code and leaves the verifier empty. A profile still incomplete
  // at this step is a failure, not a second request for it.
  finish_google_sign_up(ChannelSender<GoogleOutcome>(channel), "onlycode", "", "2001-01-01", "");
  auto outcome = channel->try_recv();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(failure_text(*outcome), kGoogleStillNeedsProfile);
  EXPECT_NE(platform.requests().at(0).body.find(R"("code":"onlycode","code_verifier":"")"), std::string::npos);
}

TEST(GoogleSignIn, TheBrowserGetsTheAddressAsOneArgument) {
  UserFolders folders(project::testing::current_test_name());
  EXPECT_FALSE(open_in_browser("file:///etc/passwd"));
  EXPECT_FALSE(open_in_browser("javascript:alert(1)"));
  // An xdg-open of the test's own writes its arguments, one a line.
  const auto bin = folders.root() / "bin";
  std::filesystem::create_directories(bin);
  const auto log = folders.root() / "opened.txt";
  // The script writes to a .part file and renames it, so the log appears only when complete and
  // the loop below cannot read half of it.
  ASSERT_TRUE(write_file_atomic(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                      log.string() + ".part\"\nmv \"" + log.string() + ".part\" \"" +
                                                      log.string() + "\"\n"));
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms(0755));
  const char* path = std::getenv("PATH");
  // The test's folder comes first so that its xdg-open is found, and the old path stays because
  // the script needs mv.
  folders.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  // A shell would split this at the & and the ; and run the $(id), so it arrives unchanged only if
  // no shell reads it.
  const std::string url = "https://platform.example.test/v1/auth/google/start?redirect_port=1&verifier_hash=ab;$(id)";
  ASSERT_TRUE(open_in_browser(url));
  // Waits up to 2 s, as the script may still be running when the opener returns.
  for (int i = 0; i < 200 && !std::filesystem::exists(log); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto written = read_file(log);
  ASSERT_TRUE(written);
  // One line means one argument.
  EXPECT_EQ(*written, url + "\n");
}

}  // namespace
}  // namespace hv::player
