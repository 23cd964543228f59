#pragma once
// A temporary home for the toolchain installer: its PATH folder, home and
// data folder, loopback download sites, stand-in programs, and .tar.gz
// archives written with libarchive (links and odd paths included, which a
// tar program would not write as asked).

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <string>
#include <vector>

#include "net/tests/fake_http_server.h"
#include "player/tests/update_fixture.h"
#include "player/toolchain/toolchain_steps.h"

namespace hv::player::testing {

inline void write_program(const std::filesystem::path& path, std::string_view script_body) {
  write_test_file(path, "#!/bin/sh\n" + std::string(script_body) + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

struct ArchiveEntry {
  std::string path;
  std::string content;  // a regular file's bytes
  enum class Kind { File, Folder, Symlink, Hardlink } kind = Kind::File;
  std::string link;     // where a link points
  int mode = 0644;
};

inline void write_tar_gz(const std::filesystem::path& out, const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_filename(a, out.c_str());
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::Kind::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.link.c_str());
        break;
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.link.c_str());
        break;
    }
    archive_write_header(a, entry);
    if (e.kind == ArchiveEntry::Kind::File) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

struct ToolchainHome {
  TempFolder root;
  net::testing::FakeHttpServer site;
  ToolchainEnv env;
  ToolchainHome() {
    std::filesystem::create_directories(root / "bin");
    env.path_var = (root / "bin").string();
    env.home = root / "home";
    env.local_data = root / "data";
    env.rust_site = site.url();
    env.go_site = site.url();
    std::filesystem::create_directories(env.home);
  }
  void reply(std::string body, int status = 200) {
    net::testing::FakeReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/octet-stream"}};
    r.pieces = {std::move(body)};
    site.push(std::move(r));
  }
  std::filesystem::path cache() const { return env.local_data / "Halvern Rire" / "toolchain"; }
  std::string profile() const { return read_test_file(env.home / ".profile"); }
};

}  // namespace hv::player::testing

namespace hv::player::testing {
inline bool executable_for_test(const std::filesystem::path& path) {
  return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_exec) !=
         std::filesystem::perms::none;
}
}  // namespace hv::player::testing
