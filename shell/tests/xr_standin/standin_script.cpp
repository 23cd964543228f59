/*
 * Turns script.json into a Script and writes log lines and eye pictures back to the same folder.
 * refresh_script is the polling entry: it compares the file's size and modification time with
 * g_seen, and only a difference leads to parse. Every path starts from script_folder, so without
 * the environment variable the writers do nothing and the script holds its defaults. g_seen and
 * g_frame_keys last for the whole process and are shared by all callers.
 */
#include "shell/tests/xr_standin/standin_script.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace hv::xr_standin {

namespace {

using nlohmann::json;

// The file state behind the last accepted script; size -1 stands for no file, which no real size
// can equal.
struct Seen {
  bool read = false;
  timespec changed{};
  off_t size = -1;
};
Seen g_seen;
std::vector<std::pair<const char*, uint64_t>> g_frame_keys;

// A missing or null key leaves the default in place; a value of the wrong type throws, and
// refresh_script catches it.
template <class T>
void take(const json& j, const char* key, T& out) {
  if (auto it = j.find(key); it != j.end() && !it->is_null()) out = it->get<T>();
}

void take_hand(const json& j, HandScript& hand) {
  take(j, "tracked", hand.tracked);
  take(j, "trigger", hand.trigger);
  if (auto p = j.find("position"); p != j.end()) hand.position = {(*p)[0], (*p)[1], (*p)[2]};
  if (auto q = j.find("orientation"); q != j.end()) hand.orientation = {(*q)[0], (*q)[1], (*q)[2], (*q)[3]};
  if (auto s = j.find("stick"); s != j.end()) hand.stick = {(*s)[0], (*s)[1]};
}

// Starts from a fresh Script, so a key removed from the file falls back to its default instead of
// keeping its earlier value.
Script parse(const json& j) {
  Script s;
  take(j, "vulkan", s.vulkan);
  take(j, "headset", s.headset);
  take(j, "stage", s.stage);
  take(j, "visible", s.visible);
  if (auto r = j.find("refuse"); r != j.end())
    for (auto& [name, code] : r->items()) s.refuse[name] = static_cast<XrResult>(code.get<int>());
  take(j, "instance_extensions", s.instance_extensions);
  take(j, "device_extensions", s.device_extensions);
  take(j, "formats", s.formats);
  if (auto v = j.find("views"); v != j.end()) {
    // A given list replaces the two default views rather than adding to them.
    s.views.clear();
    for (const json& view : *v) s.views.push_back({view.at("width").get<uint32_t>(), view.at("height").get<uint32_t>()});
  }
  take(j, "fov", s.fov);
  take(j, "ipd", s.ipd);
  take(j, "eye_height", s.eye_height);
  take(j, "profiles", s.profiles);
  if (auto h = j.find("hands"); h != j.end()) {
    if (auto l = h->find("left"); l != h->end()) take_hand(*l, s.hands[0]);
    if (auto r = h->find("right"); r != h->end()) take_hand(*r, s.hands[1]);
  }
  take(j, "stop", s.stop);
  take(j, "capture", s.capture);
  return s;
}

}  // namespace

std::optional<std::filesystem::path> script_folder() {
  const char* dir = std::getenv("HV_XR_STANDIN");
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

bool refresh_script(Script& script) {
  const auto dir = script_folder();
  if (!dir) {
    if (g_seen.read) return false;
    g_seen.read = true;
    script = Script{};
    return true;
  }
  const std::string path = (*dir / "script.json").string();
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (g_seen.read && g_seen.size == -1) return false;
    // Recording the absence makes later calls return false until a file appears.
    g_seen = Seen{true, {}, -1};
    script = Script{};
    return true;
  }
  if (g_seen.read && g_seen.size == st.st_size && g_seen.changed.tv_sec == st.st_mtim.tv_sec &&
      g_seen.changed.tv_nsec == st.st_mtim.tv_nsec)
    return false;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  json j = json::parse(text.str(), nullptr, false);
  // A script caught half written is read again on the next call.
  if (j.is_discarded() || !j.is_object()) return false;
  try {
    // parse builds a separate object, so if it throws the caller's script stays as it was.
    script = parse(j);
  } catch (const json::exception& e) {
    log_line(std::string("script.json not understood: ") + e.what());
    return false;
  }
  // Stored only after success, and from the stat taken before reading, so a write during the read
  // shows up as a change next time.
  g_seen = Seen{true, st.st_mtim, st.st_size};
  return true;
}

void log_line(const std::string& line) {
  const auto dir = script_folder();
  if (!dir) return;
  if (FILE* f = std::fopen((*dir / "calls.log").c_str(), "a")) {
    std::fputs((line + "\n").c_str(), f);
    std::fclose(f);
  }
}

// Calls are told apart by the pointer, not the text, so each place must pass the same address
// every time.
bool frame_key_changed(const char* call, uint64_t key) {
  for (auto& [c, k] : g_frame_keys)
    if (c == call) {
      if (k == key) return false;
      k = key;
      return true;
    }
  g_frame_keys.emplace_back(call, key);
  return true;
}

void write_eye(size_t eye, uint32_t width, uint32_t height, uint32_t format, const std::vector<uint8_t>& pixels) {
  const auto dir = script_folder();
  if (!dir) return;
  const std::filesystem::path target = *dir / ("eye" + std::to_string(eye) + ".rgba");
  const std::filesystem::path part = *dir / ("eye" + std::to_string(eye) + ".rgba.part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    // Lowest byte first: 300 is 0x12c and goes out as 2c 01 00 00.
    for (uint32_t v : {width, height, format})
      for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    if (!out) return;
  }
  std::error_code ignored;
  // The rename comes after the inner block has closed the stream, so a reader of the final name
  // doesn't meet a half-written picture.
  std::filesystem::rename(part, target, ignored);
}

}  // namespace hv::xr_standin
