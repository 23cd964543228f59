#include "platform/net/port_holder.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs/files.h"

namespace hv::net {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kListen = 0x0A;  // TCP_LISTEN in the table's state column

template <typename T>
std::optional<T> number_field(std::string_view text, int base) {
  T v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The table writes an address as the kernel's 32-bit words, each in this
// machine's byte order; the words in network order give the address.
std::optional<std::vector<std::uint32_t>> address_words(std::string_view hex) {
  if (hex.size() % 8 != 0) return std::nullopt;
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < hex.size(); i += 8) {
    std::optional<std::uint32_t> word = number_field<std::uint32_t>(hex.substr(i, 8), 16);
    if (!word) return std::nullopt;
    words.push_back(ntohl(*word));
  }
  return words;
}

bool takes_loopback(const std::vector<std::uint32_t>& a, bool ipv6) {
  constexpr std::uint32_t loopback = 0x7f000001;
  if (!ipv6) return a.size() == 1 && (a[0] == 0 || a[0] == loopback);
  if (a.size() != 4 || a[0] != 0 || a[1] != 0) return false;
  return (a[2] == 0 && a[3] == 0) || (a[2] == 0x0000ffff && (a[3] == loopback || a[3] == 0));
}

Result<std::vector<std::uint64_t>> loopback_listeners(std::uint16_t port) {
  std::vector<std::uint64_t> inodes;
  bool read_any = false;
  for (const auto& [path, ipv6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true}}) {
    Result<std::string> table = read_file(path);
    if (!table) continue;  // a kernel without IPv6 has no tcp6 table
    read_any = true;
    std::vector<std::uint64_t> found = loopback_listeners_in_table(*table, port, ipv6);
    inodes.insert(inodes.end(), found.begin(), found.end());
  }
  if (!read_any) return fail("the kernel's socket table /proc/net/tcp cannot be read");
  return inodes;
}

// The socket inodes among the descriptors of `pid`, as "socket:[<inode>]"
// links in /proc/<pid>/fd.
Result<std::vector<std::uint64_t>> socket_inodes(pid_t pid) {
  const fs::path folder = fs::path("/proc") / std::to_string(pid) / "fd";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(folder.string() + ": " + ec.message());
  std::vector<std::uint64_t> inodes;
  // Descriptors come and go while the folder is read; what fails to read
  // is skipped, and the walk never throws.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code link_ec;
    const std::string target = fs::read_symlink(it->path(), link_ec).string();
    if (link_ec || !target.starts_with("socket:[") || !target.ends_with("]")) continue;
    if (auto inode = number_field<std::uint64_t>(std::string_view(target).substr(8, target.size() - 9), 10))
      inodes.push_back(*inode);
  }
  return inodes;
}

bool holds_any(const std::vector<std::uint64_t>& held, const std::vector<std::uint64_t>& wanted) {
  return std::any_of(held.begin(), held.end(), [&](std::uint64_t inode) {
    return std::find(wanted.begin(), wanted.end(), inode) != wanted.end();
  });
}

}  // namespace

std::vector<std::uint64_t> loopback_listeners_in_table(std::string_view table, std::uint16_t port, bool ipv6) {
  // Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
  std::vector<std::uint64_t> inodes;
  std::size_t start = table.find('\n');  // the heading
  while (start != std::string_view::npos && start < table.size()) {
    const std::size_t end = table.find('\n', start + 1);
    const std::string_view line =
        table.substr(start + 1, (end == std::string_view::npos ? table.size() : end) - start - 1);
    start = end;
    std::string_view fields[10];
    std::size_t count = 0, i = 0;
    while (count < 10) {
      while (i < line.size() && line[i] == ' ') ++i;
      if (i >= line.size()) break;
      const std::size_t j = std::min(line.find(' ', i), line.size());
      fields[count++] = line.substr(i, j - i);
      i = j;
    }
    if (count < 10) continue;
    const std::size_t colon = fields[1].find(':');
    if (colon == std::string_view::npos) continue;
    const auto words = address_words(fields[1].substr(0, colon));
    const auto local_port = number_field<std::uint32_t>(fields[1].substr(colon + 1), 16);
    const auto state = number_field<std::uint32_t>(fields[3], 16);
    const auto inode = number_field<std::uint64_t>(fields[9], 10);
    if (!words || !local_port || !state || !inode) continue;
    if (*local_port != port || *state != kListen || *inode == 0 || !takes_loopback(*words, ipv6)) continue;
    inodes.push_back(*inode);
  }
  return inodes;
}

Result<bool> holds_loopback_listener(pid_t pid, std::uint16_t port) {
  Result<std::vector<std::uint64_t>> listeners = loopback_listeners(port);
  if (!listeners) return std::unexpected(listeners.error());
  if (listeners->empty()) return false;
  Result<std::vector<std::uint64_t>> held = socket_inodes(pid);
  if (!held) return std::unexpected(held.error());
  return holds_any(*held, *listeners);
}

std::optional<pid_t> loopback_listener_holder(std::uint16_t port) {
  Result<std::vector<std::uint64_t>> listeners = loopback_listeners(port);
  if (!listeners || listeners->empty()) return std::nullopt;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::optional<pid_t> pid = number_field<pid_t>(it->path().filename().string(), 10);
    if (!pid) continue;
    if (Result<std::vector<std::uint64_t>> held = socket_inodes(*pid); held && holds_any(*held, *listeners))
      return pid;
  }
  return std::nullopt;
}

}  // namespace hv::net
