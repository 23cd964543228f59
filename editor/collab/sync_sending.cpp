#include "editor/collab/sync_sending.h"

#include <thread>

#include "editor/collab/file_sync.h"
#include "editor/collab/sync_paths.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/text/base64.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv::editor {

namespace {

// The system's default stack: these threads only read files and queue lines.
constexpr std::size_t kThreadStack = std::size_t{8} << 20;

using Clock = std::chrono::steady_clock;

// One "send" operation as the member client reads it.
std::string send_to(std::uint64_t member, json::Value data) {
  json::Value op = json::Value::object();
  op.set("data", std::move(data));
  op.set("op", "send");
  op.set("to", member);
  return json::to_text(op);
}

}  // namespace

std::vector<json::Value> file_part_messages(const std::string& path, std::string_view bytes) {
  std::vector<json::Value> parts;
  std::size_t offset = 0;
  do {
    const std::string_view part = bytes.substr(offset, kSyncPartBytes);
    json::Value m = json::Value::object();
    m.set("data", base64_encode(part));
    m.set("kind", "file");
    m.set("offset", offset);
    m.set("path", path);
    m.set("total", bytes.size());
    m.set("v", 1);
    parts.push_back(std::move(m));
    offset += part.size();
  } while (offset < bytes.size());
  return parts;
}

void copy_project_to_member(CopyJob job) {
  const auto start = Clock::now();
  std::uint64_t sent = 0, count = 0;
  json::Value skipped = json::Value::array();
  for (const auto& [path, stamp] : collect_sync_files(job.project)) {
    if (stamp.size > kSyncFileBytes) {
      json::Value s = json::Value::object();
      s.set("path", path);
      s.set("size", stamp.size);
      skipped.push_back(std::move(s));
      continue;
    }
    auto bytes = read_file_no_link(job.project / path, kSyncFileBytes + 1);
    if (!bytes || bytes->size() > kSyncFileBytes) continue;
    if (auto have = job.have.find(path); have != job.have.end() && have->second == content_hash(*bytes)) continue;
    for (json::Value& part : file_part_messages(path, *bytes)) {
      if (!job.input.send(send_to(job.member, std::move(part)))) return;
    }
    sent += bytes->size();
    ++count;
    // On average no faster than the pace, measured from the start.
    const auto due = start + std::chrono::microseconds(sent * 1'000'000 / job.bytes_per_second);
    std::this_thread::sleep_until(due);
  }
  json::Value done = json::Value::object();
  done.set("count", count);
  done.set("kind", "files_done");
  done.set("skipped", std::move(skipped));
  done.set("v", 1);
  (void)job.input.send(send_to(job.member, std::move(done)));
}

void start_project_copy(CopyJob job) {
  (void)spawn_detached(kThreadStack, [job = std::move(job)]() mutable {
    set_thread_name("collab-copy");
    copy_project_to_member(std::move(job));
  });
}

void scan_project_changes(const std::filesystem::path& project, ChannelSender<FileChange> changes,
                          std::shared_ptr<std::atomic<bool>> stop, ScanOptions options) {
  auto previous = options.baseline ? std::move(*options.baseline) : collect_sync_files(project);
  for (;;) {
    // A stop is seen within a twentieth of the period, not a whole one.
    const auto wake = Clock::now() + options.period;
    while (Clock::now() < wake) {
      if (stop->load()) return;
      std::this_thread::sleep_for(std::min<Clock::duration>(options.period / 20, wake - Clock::now()));
    }
    if (stop->load()) return;
    auto current = collect_sync_files(project);
    for (const auto& [path, stamp] : current) {
      auto before = previous.find(path);
      if (before != previous.end() && before->second == stamp) continue;
      if (stamp.size > kSyncFileBytes) continue;
      auto bytes = read_file_no_link(project / path, kSyncFileBytes + 1);
      if (!bytes || bytes->size() > kSyncFileBytes) continue;
      FileChange change;
      change.path = path;
      change.hash = content_hash(*bytes);
      change.bytes = std::move(*bytes);
      if (!changes.send(std::move(change))) return;
    }
    for (const auto& [path, stamp] : previous) {
      if (current.contains(path) || stamp.size > kSyncFileBytes) continue;
      FileChange gone;
      gone.path = path;
      gone.deleted = true;
      if (!changes.send(std::move(gone))) return;
    }
    previous = std::move(current);
  }
}

std::optional<ChangeScanner> start_change_scanner(const std::filesystem::path& project, ScanOptions options) {
  auto [sender, receiver] = make_channel<FileChange>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const Status started = spawn_detached(kThreadStack, [project, sender = std::move(sender), stop, options]() mutable {
    set_thread_name("collab-scan");
    scan_project_changes(project, std::move(sender), stop, options);
  });
  if (!started) return std::nullopt;
  return ChangeScanner(std::move(receiver), std::move(stop));
}

}  // namespace hv::editor
