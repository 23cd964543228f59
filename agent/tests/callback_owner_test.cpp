// The callback server serves only this user's own programs: the token rides
// on children's command lines, which other users can read.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "agent/callback/callback_server.h"

namespace hv::agent {
namespace {

TEST(CallbackServerOwner, AnotherUsersProgramIsRefusedWithTheRightToken) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
  auto server = CallbackServer::start([] { return std::vector<Tool>{}; });
  ASSERT_TRUE(server);
  const std::string url = (*server)->url();
  const auto port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  const std::string request = "POST /mcp HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
                              (*server)->token() +
                              "\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"
                              R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  ASSERT_EQ(request.size() - request.find("\r\n\r\n") - 4, 40u);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after fork: become nobody, ask, pass the reply on.
    close(out[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(3);
    if (::write(fd, request.data(), request.size()) != ssize_t(request.size())) _exit(4);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      if (::write(out[1], buf, size_t(n)) != n) _exit(5);
    _exit(0);
  }
  close(out[1]);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 403 Forbidden\r\n")) << reply;
  EXPECT_NE(reply.find("the tool server serves only programs of the user who runs the editor"), std::string::npos)
      << reply;
  EXPECT_EQ(reply.find("\"result\""), std::string::npos) << "the call must not have run";
}

}  // namespace
}  // namespace hv::agent
