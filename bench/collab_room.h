#pragma once
// What the collaboration benchmarks share: a folder of their own that is
// HOME and the XDG folders of every client they start, a free pair of
// loopback ports for the host server, and clients set up to reach it.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/collab/collab_client.h"
#include "net/tests/free_ports.h"

namespace hv::bench {

class CollabRoom {
 public:
  explicit CollabRoom(const std::string& prefix)
      : root_(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    port_ = net::testing::free_port_pair();
  }
  ~CollabRoom() { std::filesystem::remove_all(root_); }
  CollabRoom(const CollabRoom&) = delete;
  CollabRoom& operator=(const CollabRoom&) = delete;

  const std::filesystem::path& root() const { return root_; }
  bool has_ports() const { return port_ != 0; }

  // The client keeps its sessions in `store` and its copies in `projects`,
  // both folders of the room, and hosts on 127.0.0.1 only.
  void configure(editor::CollabClient& c, const std::string& store, const std::string& projects) const {
    c.program_path = HV_COLLAB_PROGRAM;
    c.store_folder = root_ / store;
    c.projects_folder = root_ / projects;
    c.host_data_folder = root_ / "server";
    c.bind_address = "127.0.0.1";
    c.port = port_;
  }

 private:
  std::filesystem::path root_;
  std::uint16_t port_ = 0;
};

}  // namespace hv::bench
