// The language-server wire without a server: frames fed to the reader as
// the reads would bring them, the header's length line, the envelopes and
// frames written, and file URIs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/lsp/file_uri.h"
#include "code/lsp/frame_reader.h"
#include "code/lsp/wire.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::code {
namespace {

// The length is taken from the body as given, so a frame with broken JSON or bad UTF-8 is still
// framed correctly and only its body is at fault.
std::string frame_of(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Feeds the reads in order; the compact text of every message delivered.
std::vector<std::string> read_all(LspFrameReader& reader, const std::vector<std::string>& reads) {
  std::vector<std::string> out;
  // The reader keeps its state between feeds and between calls of this helper, so a test can pass
  // the same reader again to continue one stream. The callback returns true each time, which asks
  // for the next message.
  for (const std::string& r : reads)
    reader.feed(r, [&](json::Value&& v) {
      out.push_back(json::to_text(v));
      return true;
    });
  return out;
}

// Puts a read boundary after every byte, so the header, its terminator and the body are each cut
// at every possible place.
std::vector<std::string> bytes_one_by_one(std::string_view s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

// nested(2) is "[[]]". The text is already compact, so what goes in can be compared directly with
// what is delivered.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(LspFrameReader, DeliversWhatIsWholeAndDropsWhatIsNot) {
  // A header of exactly 8,192 bytes: the length line and a padding line.
  std::string padded = "Content-Length: 2\r\nX-Pad: ";
  // The opening text is 26 bytes, so 8,166 bytes of padding follow. The four terminator bytes are
  // added in the case itself and are not part of the 8,192.
  padded += std::string(8192 - padded.size(), 'p');
  ASSERT_EQ(padded.size(), 8192u);

  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> delivered;
  };
  // Where a length counts as none, no body is taken: the next frame is read from right after the
  // terminator. Where the length is good but the body is not, exactly that many bytes are dropped.
  // Either way the frame that follows must still arrive, which is why most bad cases have one
  // behind them. In the spaced case, +12 matches the twelve bytes of {"n":123456}.
  const std::vector<Case> cases = {
      {"two frames in one read", {frame_of(R"({"a":1})") + frame_of("[2]")}, {R"({"a":1})", "[2]"}},
      {"one frame over many reads", bytes_one_by_one(frame_of(R"({"method":"x"})")), {R"({"method":"x"})"}},
      {"a header of 8,192 bytes", {padded + "\r\n\r\n{}"}, {"{}"}},
      {"name and value in any case with spaces", {"  content-LENGTH :  +12 \r\n\r\n" + std::string(R"({"n":123456})")},
       {R"({"n":123456})"}},
      {"a later line gives the length", {"X: y\r\nContent-Length: 2\r\n\r\n{}"}, {"{}"}},
      {"bare line feeds end header lines", {"Content-Length: 2\n\r\n\r\n{}"}, {"{}"}},
      {"a negative length counts as none", {"Content-Length: -12\r\n\r\n" + frame_of("[1]")}, {"[1]"}},
      {"a length with a letter counts as none", {"Content-Length: 12a\r\n\r\n" + frame_of("[1]")}, {"[1]"}},
      {"an overflowing length counts as none", {"Content-Length: 99999999999999999999\r\n\r\n" + frame_of("[1]")},
       {"[1]"}},
      {"cut JSON is dropped", {frame_of(R"({"a":)") + frame_of("[3]")}, {"[3]"}},
      {"bytes that are not UTF-8 are dropped", {frame_of("\"\xff\"") + frame_of("[3]")}, {"[3]"}},
      {"127 levels of nesting are read", {frame_of(nested(127))}, {nested(127)}},
      {"128 levels of nesting are dropped", {frame_of(nested(128)) + frame_of("[4]")}, {"[4]"}},
      {"a scalar body is delivered", {frame_of("7")}, {"7"}},
  };
  for (const Case& c : cases) {
    LspFrameReader reader;
    EXPECT_EQ(read_all(reader, c.reads), c.delivered) << c.name;
    // Dropped input must be consumed too; bytes left here would be read as the start of the next
    // header.
    EXPECT_EQ(reader.buffered(), 0u) << c.name;
  }
}

TEST(LspFrameReader, AHeaderThatNeverEndsIsThrownAwayOnceItCannotFit) {
  LspFrameReader reader;
  // This is the longest header, 8,192 bytes, plus the four of its terminator. The next single byte
  // tips it over.
  EXPECT_TRUE(read_all(reader, {std::string(kLspHeaderWithin, 'h')}).empty());
  EXPECT_EQ(reader.buffered(), kLspHeaderWithin) << "8,196 bytes might still end in a terminator";
  EXPECT_TRUE(read_all(reader, {"h"}).empty());
  EXPECT_EQ(reader.buffered(), 0u) << "8,197 bytes without one empty the buffer";
  // Emptying the buffer leaves the reader usable: a frame that starts with the next read is
  // delivered.
  EXPECT_EQ(read_all(reader, {frame_of("[5]")}), std::vector<std::string>{"[5]"});

  // A terminator that ends one byte too late does not count.
  LspFrameReader late;
  std::string header = "Content-Length: 2\r\nX: ";
  // With 8,193 header bytes the terminator ends at byte 8,197, one past the bound, so the good
  // length line and the whole body behind it are lost as well.
  header += std::string(8193 - header.size(), 'p');
  EXPECT_TRUE(read_all(late, {header + "\r\n\r\n{}"}).empty());
}

TEST(LspFrameReader, AFrameOverTheLimitIsSkippedAcrossReadsWithoutBeingHeld) {
  const uint64_t over = kLspBodyLimit + 1;
  ASSERT_EQ(over, 67108865u);
  LspFrameReader reader;
  std::vector<std::string> delivered =
      read_all(reader, {"Content-Length: " + std::to_string(over) + "\r\n\r\n" + std::string(1000, 'x')});
  EXPECT_EQ(reader.buffered(), 0u);
  // Counts the body bytes still to come and be discarded: 67,108,865 less the 1,000 that came with
  // the header.
  EXPECT_EQ(reader.skipping(), over - 1000);
  const std::string chunk(kLspReadBytes, 'x');
  uint64_t left = over - 1000;
  // The strict comparison stops with between 1 byte and one full chunk left, so the read after the
  // loop always holds both the end of the skipped body and a new header.
  while (left > chunk.size()) {
    read_all(reader, {chunk});
    EXPECT_EQ(reader.buffered(), 0u);
    left -= chunk.size();
  }
  // The last of the skipped body and the next frame arrive in one read.
  delivered = read_all(reader, {std::string(left, 'x') + frame_of("[6]")});
  EXPECT_EQ(delivered, std::vector<std::string>{"[6]"});
  EXPECT_EQ(reader.skipping(), 0u);

  // A body of exactly the limit is read.
  std::string body = "\"" + std::string(kLspBodyLimit - 2, 'a') + "\"";
  // The two quotes count towards the body, so limit - 2 letters make it exactly the limit. Only
  // the string's size is kept, which avoids writing the large value out again; got stays 0 if
  // nothing is delivered.
  LspFrameReader at_limit;
  std::size_t got = 0;
  at_limit.feed(frame_of(body), [&](json::Value&& v) {
    got = v.as_string().size();
    return true;
  });
  EXPECT_EQ(got, kLspBodyLimit - 2);
}

TEST(LspFrameReader, StopsWhenTheReceiverIsGone) {
  LspFrameReader reader;
  int calls = 0;
  // Both frames are in one read, so the second is already there when the callback returns false.
  // It must not be delivered, and feed passes the false on to its caller.
  EXPECT_FALSE(reader.feed(frame_of("[1]") + frame_of("[2]"), [&](json::Value&&) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(LspContentLength, ReadsOnlyAnUnsignedDecimal) {
  struct Case {
    const char* header;
    std::optional<uint64_t> length;
  };
  // The first line with a usable value wins: 3 before 4, but "x" is passed over and the 4 below it
  // is taken. The largest 64-bit value is accepted and one more is refused rather than wrapped to
  // 0. A length of 0 is a real length, distinct from none.
  const Case cases[] = {
      {"Content-Length: 12", 12},
      {"  content-LENGTH :  +12 ", 12},
      {"CONTENT-LENGTH:0", 0},
      {"Content-Length: -12", std::nullopt},
      {"Content-Length: 12a", std::nullopt},
      {"Content-Length: +", std::nullopt},
      {"Content-Length: 18446744073709551615", UINT64_MAX},
      {"Content-Length: 18446744073709551616", std::nullopt},
      {"Content-Type: x\r\nContent-Length: 3\r\nContent-Length: 4", 3},
      {"Content-Length: x\r\nContent-Length: 4", 4},
      {"Content-Length 12", std::nullopt},
      {"Content-Len: 12", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lsp_content_length(c.header), c.length) << c.header;
}

TEST(LspWire, WritesCompactSortedEnvelopesInOneFrame) {
  json::Value params = json::Value::object();
  // z is set before a but written after it, so the order in the text does not depend on the order
  // of the calls.
  params.set("z", 1);
  params.set("a", "é");
  EXPECT_EQ(json::to_text(lsp_request(2, "initialize", params)),
            R"({"id":2,"jsonrpc":"2.0","method":"initialize","params":{"a":"é","z":1}})");
  // Without params the member is left out altogether, while the empty object given to
  // "initialized" below is written as {}.
  EXPECT_EQ(json::to_text(lsp_request(3, "shutdown", std::nullopt)), R"({"id":3,"jsonrpc":"2.0","method":"shutdown"})");
  EXPECT_EQ(json::to_text(lsp_notification("exit", std::nullopt)), R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(json::to_text(lsp_notification("initialized", json::Value::object())),
            R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // A reply copies the server's id whatever its type.
  EXPECT_EQ(json::to_text(lsp_reply("abc", LspResult{nullptr})), R"({"id":"abc","jsonrpc":"2.0","result":null})");
  EXPECT_EQ(json::to_text(lsp_reply(-4, LspResult{json::Value::array()})), R"({"id":-4,"jsonrpc":"2.0","result":[]})");
  json::Value error = json::Value::object();
  error.set("code", -32601);
  error.set("message", "not supported");
  // The type of the second argument decides the member: LspError writes "error" and no "result",
  // LspResult the reverse, even when the result is null.
  EXPECT_EQ(json::to_text(lsp_reply(7, LspError{error})),
            R"({"error":{"code":-32601,"message":"not supported"},"id":7,"jsonrpc":"2.0"})");

  // The length counts bytes, not characters.
  const std::string frame = lsp_frame(lsp_notification("é", std::nullopt));
  // The é takes two bytes in UTF-8, so this body has 30 characters and a length of 31.
  const std::string body = R"({"jsonrpc":"2.0","method":"é"})";
  EXPECT_EQ(frame, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  LspFrameReader reader;
  EXPECT_EQ(read_all(reader, {frame}), std::vector<std::string>{body});
}

TEST(FileUri, EncodesEveryByteButAFewAndDecodesToAPathKey) {
  struct Case {
    const char* path;
    const char* uri;
  };
  const Case to_uri[] = {
      {"\\\\?\\C:\\proj\\a b.rs", "file:///C%3A/proj/a%20b.rs"},
      {"/home/u/My Game/tools/main.go", "file:///home/u/My%20Game/tools/main.go"},
      {"/p/ä-_.~x", "file:///p/%C3%A4-_.~x"},
      {"/p/a#b?c%d", "file:///p/a%23b%3Fc%25d"},
      {"", "file:///"},
      {"relative/x.go", "file:///relative/x.go"},
  };
  for (const Case& c : to_uri) EXPECT_EQ(path_to_file_uri(c.path), c.uri) << c.path;

  struct Back {
    const char* uri;
    std::optional<std::string> key;
  };
  // Both spellings of the drive give one key: lower-case letter, no leading slash. An incomplete
  // or non-hex escape stays as literal text, and a decoded byte that is not UTF-8 becomes U+FFFD.
  // The scheme is matched in lower case only.
  const Back to_key[] = {
      {"file:///C%3A/proj/a%20b.rs", "c:/proj/a b.rs"},
      {"file:///c%3a/proj/x.rs", "c:/proj/x.rs"},
      {"file:///home/u/My%20Game/main.go", "/home/u/My Game/main.go"},
      {"file:///p/%C3%A4", "/p/ä"},
      {"file:///p/100%", "/p/100%"},
      {"file:///p/%4", "/p/%4"},
      {"file:///p/%zz%4g", "/p/%zz%4g"},
      {"file:///p/%ff", "/p/\xEF\xBF\xBD"},
      {"http://host/x", std::nullopt},
      {"FILE:///x", std::nullopt},
  };
  for (const Back& c : to_key) EXPECT_EQ(file_uri_to_path_key(c.uri), c.key) << c.uri;

  // A path goes there and back.
  const std::string path = "/home/u/Spiel ü/ä b#1.go";
  // This holds because the path is already in key form; a drive path would come back with its
  // letter lowered and its slashes turned.
  EXPECT_EQ(file_uri_to_path_key(path_to_file_uri(path)), path);
}

}  // namespace
}  // namespace hv::code
