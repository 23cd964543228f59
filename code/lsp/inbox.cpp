/*
 * Queues message bodies between a reader that may block and a session that does not wait for
 * messages. The reader's put splits one read into bodies, finds which are diagnostics, and either
 * overwrites a waiting entry of the same document or appends a new one once there is room. take
 * removes from the front and wakes the reader when enough is free. One mutex guards all the state,
 * and bodies are views that share ownership of their read's memory.
 */
#include "code/lsp/inbox.h"

namespace hv::code {

namespace {

// The top level of a JSON text, walked without making values.
class TopLevel {
 public:
  // Keeps only a view, so the text must outlive the walker and the raw strings it hands out.
  explicit TopLevel(std::string_view s) : s_(s) {}

  // Each member of an object at the cursor, its key's raw text handed to
  // `member`, which reads or skips the value; false when the text is not
  // such an object.
  template <class Member>
  bool members(Member member) {
    space();
    if (!take('{')) return false;
    space();
    if (take('}')) return true;
    for (;;) {
      space();
      std::string_view key;
      if (!string(key)) return false;
      space();
      if (!take(':')) return false;
      space();
      if (!member(key)) return false;
      space();
      if (take(',')) continue;
      return take('}');
    }
  }
  // A string's raw text, between its quotes.
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t from = i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    // An escape steps over two characters, so a text ending in a backslash can leave the cursor
    // past the end; that counts as an unclosed string.
    if (i_ >= s_.size()) return false;
    out = s_.substr(from, i_ - from);
    ++i_;
    return true;
  }
  // Any value: strings kept whole, brackets counted outside them.
  bool skip() {
    if (i_ < s_.size() && s_[i_] == '"') {
      std::string_view ignored;
      return string(ignored);
    }
    int depth = 0;
    for (; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '"') {
        std::string_view ignored;
        if (!string(ignored)) return false;
        // string leaves the cursor after the closing quote; stepping back lets the loop's own
        // increment land there instead of missing a character.
        --i_;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // A bracket at depth 0 closes the enclosing object, as after the 7 in {"id":7}. It is left
        // in place for members to take.
        if (depth == 0) return true;
        if (--depth == 0) {
          ++i_;
          return true;
        }
      } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
        return true;
      }
    }
    // A bare value may end with the text, but an open bracket may not.
    return depth == 0;
  }
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

 private:
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }
  bool take(char c) {
    if (!at(c)) return false;
    ++i_;
    return true;
  }
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<std::string_view> diagnostics_document(std::string_view body) {
  TopLevel top(body);
  bool id = false, diagnostics = false;
  std::optional<std::string_view> uri;
  const bool read = top.members([&](std::string_view key) {
    if (key == "id") id = true;
    if (key == "method" && top.at('"')) {
      std::string_view method;
      if (!top.string(method)) return false;
      diagnostics = method == "textDocument/publishDiagnostics";
      return true;
    }
    if (key == "params" && top.at('{')) {
      // The inner walk uses the same cursor, so when it returns the outer one goes on right behind
      // the "params" object.
      return top.members([&](std::string_view inner) {
        if (inner == "uri" && top.at('"')) {
          std::string_view text;
          if (!top.string(text)) return false;
          uri = text;
          return true;
        }
        return top.skip();
      });
    }
    return top.skip();
  });
  // Decided only after the whole object was walked, because the members may come in any order and
  // an "id" may follow the rest.
  if (!read || id || !diagnostics) return std::nullopt;
  return uri;
}

bool LspInbox::room_for(std::unique_lock<std::mutex>& lock, std::size_t size) {
  // An empty inbox takes a body of any size; one larger than the byte limit would otherwise wait
  // forever.
  if (entries_.size() >= kLspInboxMessages || (!entries_.empty() && bytes_ + size > kLspInboxBytes)) {
    // Full: wait until half of it was taken, so that reader and editor do
    // not take turns a message at a time.
    ++waiting_;
    room_.wait(lock, [&] {
      // From 1,024 messages the reader sleeps until at most 512 are left and its body fits in half
      // the bytes, or until the inbox is empty or released.
      return released_ || entries_.empty() ||
             (entries_.size() <= kLspInboxMessages / 2 && bytes_ + size <= kLspInboxBytes / 2);
    });
    --waiting_;
  }
  return !released_;
}

bool LspInbox::put(LspBodies bodies) {
  const auto storage = std::make_shared<const std::string>(std::move(bodies.bytes));
  // Taken from the shared string after the move, as a short string's characters can change address
  // when moved.
  const std::string_view all = *storage;
  std::vector<std::optional<std::string_view>> documents;
  documents.reserve(bodies.ends.size());
  // The bodies are scanned before the lock is taken, so the session's calls are not held up by it.
  // Ends of 5 and 12 mean the bodies 0 to 5 and 5 to 12.
  for (std::size_t i = 0, from = 0; i < bodies.ends.size(); from = bodies.ends[i++])
    documents.push_back(diagnostics_document(all.substr(from, bodies.ends[i] - from)));
  std::unique_lock lock(mutex_);
  for (std::size_t i = 0, from = 0; i < bodies.ends.size(); from = bodies.ends[i++]) {
    const LspBody body{storage, all.substr(from, bodies.ends[i] - from)};
    const std::optional<std::string_view>& document = documents[i];
    if (document) {
      if (const auto waiting = diagnostics_.find(*document); waiting != diagnostics_.end()) {
        // The map holds running numbers, not positions: with first_ at 40, number 42 is
        // entries_[2]. The newer body takes over the old one's place in the queue.
        LspBody& old = entries_[waiting->second - first_].body;
        bytes_ = bytes_ - old.text.size() + body.text.size();
        old = body;
        ++replaced_;
        continue;
      }
    }
    // May release the lock while it waits, so entries_ and first_ can differ afterwards; the
    // number below is worked out only then.
    if (!room_for(lock, body.text.size())) return false;
    entries_.push_back({body, document ? std::string(*document) : std::string()});
    bytes_ += body.text.size();
    if (document) diagnostics_.emplace(*document, first_ + entries_.size() - 1);
  }
  return !released_;
}

bool LspInbox::put(std::string_view body) { return put(LspBodies{std::string(body), {body.size()}}); }

void LspInbox::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
}

std::optional<LspBody> LspInbox::take() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  Entry front = std::move(entries_.front());
  entries_.pop_front();
  // With the number forgotten, the document's next diagnostics join the queue as a new entry.
  if (!front.document.empty()) diagnostics_.erase(front.document);
  // Moves on with each removal, so the numbers stored for the other entries stay right.
  ++first_;
  bytes_ -= front.body.text.size();
  // The reader's body size is not known here, so this may wake it too early; it then checks its
  // own condition and sleeps again.
  if (waiting_ > 0 && entries_.size() <= kLspInboxMessages / 2 && bytes_ <= kLspInboxBytes / 2) room_.notify_one();
  return std::move(front.body);
}

bool LspInbox::ended() const {
  std::lock_guard lock(mutex_);
  // Bodies still queued hold this back, so a session that stops on it has taken them all.
  return ended_ && entries_.empty();
}

std::size_t LspInbox::waiting() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

uint64_t LspInbox::replaced() const {
  std::lock_guard lock(mutex_);
  return replaced_;
}

void LspInbox::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  // Wakes readers stuck in room_for, whose wait ends on released_ even when nothing was taken.
  room_.notify_all();
}

}  // namespace hv::code
