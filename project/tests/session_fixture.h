#pragma once
// The session's tests run with the user's folders and the platform address
// pointing into a folder of the test's own, and a fake platform on loopback
// whose replies the test decides request by request.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "net/tests/fake_http_server.h"
#include "net/tests/free_ports.h"
#include "platform/tests/scoped_env.h"

namespace hv::project::testing {

namespace fs = std::filesystem;

class UserFolders {
 public:
  explicit UserFolders(const std::string& name) {
    root_ = fs::temp_directory_path() / ("hv_session_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "data");
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("XDG_DATA_HOME", (root_ / "data").string());
  }
  ~UserFolders() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  // Sets a variable for the rest of the test; the old value comes back after.
  void set(const std::string& name, const std::optional<std::string>& value) { env_.set(name, value); }
  const fs::path& root() const { return root_; }
  fs::path session_file() const { return root_ / "data" / "Halvern Rire" / "session.json"; }
  fs::path key_file() const { return root_ / "config" / "Halvern Engine" / "sealing.key"; }

 private:
  ScopedEnv env_;
  fs::path root_;
};

inline std::string current_test_name() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

inline net::testing::FakeReply json_reply(int status, std::string body) {
  net::testing::FakeReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json"}};
  reply.pieces = {std::move(body)};
  return reply;
}

inline std::string user_json(const std::string& id, const std::string& handle) {
  return R"({"id":")" + id + R"(","handle":")" + handle + R"(","display_name":"Name )" + handle +
         R"(","email":")" + handle + R"(@example.test","age_band":"adult","verified_developer":false,)" +
         R"("friend_code":"ABCD-1234","created_at":"2026-01-01T00:00:00Z"})";
}

inline std::string auth_json(const std::string& access, const std::string& refresh,
                             const std::string& user = user_json("u1", "ada")) {
  return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","user":)" + user + "}";
}

// A loopback port with nothing listening on it.
inline std::uint16_t closed_port() {
  const std::uint16_t port = net::testing::free_port();
  return port != 0 ? port : 1;
}

inline unsigned file_mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace hv::project::testing
