// Tool results: game replies as text, screenshots as scaled pictures,
// recordings as contact sheets, and the chat's flat form.
#include <gtest/gtest.h>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/branding/png_codec.h"
#include "play/commands/game_table.h"
#include "play/mcp/pictures.h"
#include "play/mcp/tool_result.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

// A row of halvern-play's commands, as the tool calls find it.
const engine::CommandRow* row_of(std::string_view name) { return game_commands().find(name); }

// Turns the picture data of a result back into bytes. Each character adds six bits to acc, and a
// byte goes out once eight are waiting. For "YWI=" the values are 24, 22 and 8: after two
// characters 12 bits hold 1558, and 1558 >> 4 is 97, an a. The third leaves 10 bits, whose upper
// eight are 98, a b. The last two bits are dropped.
std::string base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    // The padding sign and other characters outside the alphabet are skipped.
    if (v < 0) continue;
    // acc is not cleared between bytes. Old bits move out at the top, and the mask below keeps the
    // eight that are wanted. At most 12 bits are waiting at a time.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// A picture of one color, with three bytes per pixel and no padding between rows, so pixels ends
// up w * h * 3 bytes long.
RgbImage solid(std::uint32_t w, std::uint32_t h, unsigned char r, unsigned char g, unsigned char b) {
  RgbImage img{w, h, {}};
  // The product is taken in size_t so that it does not wrap at 32 bits. The casts are needed
  // because a braced list refuses to narrow unsigned char to char.
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) img.pixels += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  return img;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void write_png(const std::filesystem::path& path, const RgbImage& img) {
  auto png = encode_png_rgb(img.pixels, img.width, img.height);
  ASSERT_TRUE(png);
  ASSERT_TRUE(write_file_atomic(path, *png));
}

// The picture block's PNG, decoded.
RgbImage picture_of(const json::Value& result) {
  // The picture is the first content block and the note about it the second, which note_of reads.
  const json::Value& block = result.find("content")->items()[0];
  EXPECT_EQ(block.find("type")->as_string(), "image");
  EXPECT_EQ(block.find("mimeType")->as_string(), "image/png");
  auto img = decode_png_rgb(base64_decode(block.find("data")->as_string()));
  EXPECT_TRUE(img);
  // A picture that cannot be decoded comes back empty, so the size checks of the calling test fail
  // as well.
  return img ? *img : RgbImage{};
}

// Needs a result with two blocks. Where no picture could be sent there is one block, and the tests
// use result_text instead.
std::string note_of(const json::Value& result) {
  return std::string(result.find("content")->items()[1].find("text")->as_string());
}

// take_picture_size has three outcomes: a refusal, which is a finished tool result, a size, or no
// size for a command that makes no picture.
TEST(McpResults, PictureSizeArgument) {
  struct Case {
    const char* command;
    const char* args;
    std::optional<std::uint32_t> size;  // nothing: no picture size
    bool refused;
  };
  // Without max_size, or with null, screenshot gets 1024 and record 1600. Zero is kept as zero,
  // and a number too large for 32 bits becomes the largest that fits. 800.0 and 8e2 are refused
  // although their value is whole, so the way the number is written matters.
  const std::vector<Case> cases = {
      {"screenshot", "{}", 1024, false},          {"record", "{}", 1600, false},
      {"screenshot", "{\"max_size\":null}", 1024, false}, {"screenshot", "{\"max_size\":0}", 0, false},
      {"record", "{\"max_size\":800}", 800, false}, {"screenshot", "{\"max_size\":99999999999}", 4294967295u, false},
      {"screenshot", "{\"max_size\":-1}", {}, true}, {"screenshot", "{\"max_size\":2.5}", {}, true},
      {"screenshot", "{\"max_size\":800.0}", {}, true}, {"screenshot", "{\"max_size\":8e2}", {}, true},
      {"record", "{\"max_size\":\"big\"}", {}, true}, {"record", "{\"max_size\":[1]}", {}, true},
      {"list", "{\"max_size\":5}", std::nullopt, false},
  };
  for (const Case& c : cases) {
    json::Value args = parsed(c.args);
    // The call may change args, so each row parses its own.
    auto size = take_picture_size(row_of(c.command), args);
    if (c.refused) {
      ASSERT_FALSE(size) << c.args;
      EXPECT_EQ(json::to_text(size.error()),
                "{\"content\":[{\"text\":\"max_size must be a whole number of pixels\",\"type\":\"text\"}],\"isError\":true}");
      continue;
    }
    ASSERT_TRUE(size) << c.args;
    EXPECT_EQ(*size, c.size) << c.args;
    // For a picture command max_size is taken out of the arguments. list keeps it, as the field is
    // then an argument like the others.
    EXPECT_EQ(args.contains("max_size"), std::string_view(c.command) == "list") << c.args;
  }
}

// Only the boolean true in ok counts as success; the string "true" does not. A string result is
// passed on bare, other results as JSON text, and a missing one as null. An error text is kept
// even when empty, while a missing one or one that is not a string gives the general message.
TEST(McpResults, RepliesAsText) {
  struct Case {
    const char* reply;
    const char* text;
    bool error;
  };
  const std::vector<Case> cases = {
      {"{\"ok\":true,\"result\":\"done\"}", "done", false},
      {"{\"ok\":true}", "null", false},
      {"{\"ok\":true,\"result\":{\"b\":1,\"a\":[1,2]}}", "{\"a\":[1,2],\"b\":1}", false},
      {"{\"ok\":false}", "the game refused the command", true},
      {"{\"ok\":false,\"error\":\"\"}", "", true},
      {"{\"ok\":false,\"error\":5}", "the game refused the command", true},
      {"{\"ok\":\"true\",\"result\":1}", "the game refused the command", true},
      {"[1]", "the game refused the command", true},
      {"{\"ok\":false,\"error\":\"x\",\"paused\":true}",
       "x\nThe game is stopped at a script breakpoint. Send debug {\"action\": \"continue\"} to run it again.", true},
      {"{\"ok\":true,\"result\":{\"frames\":\"no list\"}}", "{\"frames\":\"no list\"}", false},
  };
  for (const Case& c : cases) {
    // record is the command whose frames can become a contact sheet. The last row shows that
    // frames has to be a list for that; otherwise the result stays text.
    json::Value r = reply_to_tool_result(row_of("record"), parsed(c.reply), 0);
    EXPECT_EQ(result_text(r), c.text) << c.reply;
    EXPECT_EQ(result_is_error(r), c.error) << c.reply;
  }
}

// The limit of 59800 counts characters, not bytes. The letter used here takes two bytes in UTF-8,
// so 59805 of them are cut to 119600 bytes, and the note reports the 5 left out. Counting bytes
// would keep half as many and could split a letter.
TEST(McpResults, LongTextsAreCutByCharacters) {
  std::string text;
  for (int i = 0; i < 59805; ++i) text += "\xc3\xa9";
  json::Value reply = json::Value::object();
  reply.set("ok", true);
  reply.set("result", text);
  const std::string got = result_text(reply_to_tool_result(row_of("list"), reply, 0));
  EXPECT_EQ(got, text.substr(0, 59800 * 2) +
                     "\n[cut: 5 more characters. Ask for less: list takes name, mesh, tag and limit; events takes since, "
                     "kinds and limit.]");
  // Exactly at the limit nothing is cut and no note is added.
  reply.set("result", text.substr(0, 59800 * 2));
  EXPECT_EQ(result_text(reply_to_tool_result(row_of("list"), reply, 0)), text.substr(0, 59800 * 2));
}

// The flat form joins the texts with line feeds and keeps the first picture, so BBB is dropped.
TEST(McpResults, ChatForm) {
  json::Value r = parsed(
      "{\"content\":[{\"type\":\"text\",\"text\":\"one\"},{\"type\":\"image\",\"data\":\"AAA\",\"mimeType\":\"image/png\"},"
      "{\"type\":\"text\",\"text\":\"two\"},{\"type\":\"image\",\"data\":\"BBB\"}],\"isError\":true}");
  EXPECT_EQ(chat_tool_result(r), (ChatToolResult{"one\ntwo", std::string("AAA"), true}));
  // An empty text adds no line feed, giving "b" alone, and isError counts only as a boolean, so 1
  // is not an error.
  EXPECT_EQ(chat_tool_result(parsed("{\"content\":[{\"type\":\"text\",\"text\":\"\"},{\"type\":\"text\",\"text\":\"b\"}],\"isError\":1}")),
            (ChatToolResult{"b", std::nullopt, false}));
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  // The fourth byte starts a new group of three and needs two padding signs. 0xff splits into 63
  // and 48, which are / and w, so the byte has to be read as unsigned.
  EXPECT_EQ(base64_encode("abc\xff"), "YWJj/w==");
}

TEST(McpPictures, BoxFilterAveragesBlocksRoundingHalfUp) {
  // The length is given because the pixels begin with zero bytes, where a string made from the
  // bare literal would end.
  RgbImage src{4, 1, std::string("\x00\x00\x00\x01\x01\x01\x0a\x0a\x0a\x0b\x0b\x0c", 12)};
  RgbImage half = box_scale(src, 2, 1);
  EXPECT_EQ(half.pixels, std::string("\x01\x01\x01\x0b\x0b\x0b", 6));  // (0+1+1)/2 = 1, (10+11+1)/2 = 11, (10+12+1)/2 = 11
  // Growing repeats pixels: each target pixel has a block of at least one.
  RgbImage grown = box_scale(RgbImage{1, 1, std::string("\x05\x06\x07", 3)}, 2, 2);
  EXPECT_EQ(grown.pixels, std::string("\x05\x06\x07\x05\x06\x07\x05\x06\x07\x05\x06\x07", 12));
  // 3 to 2 columns: blocks [0,1) and [1,3).
  RgbImage third = box_scale(RgbImage{3, 1, std::string("\x00\x00\x00\x02\x02\x02\x05\x05\x05", 9)}, 2, 1);
  // The second block averages 2 and 5 with rounding: (2+5+1)/2 = 4.
  EXPECT_EQ(third.pixels, std::string("\x00\x00\x00\x04\x04\x04", 6));
  EXPECT_EQ(scaled_size(3000, 10, 1000), (std::pair<std::uint32_t, std::uint32_t>{1000, 4}));
  EXPECT_EQ(scaled_size(2048, 1536, 1024), (std::pair<std::uint32_t, std::uint32_t>{1024, 768}));
  EXPECT_EQ(scaled_size(10, 3000, 7), (std::pair<std::uint32_t, std::uint32_t>{1, 7}));
}

class McpScreenshots : public McpTest {};

// A picture within the limit is sent as the bytes of its file; 1024 wide at a limit of 1024 still
// fits. A larger one is decoded, scaled and encoded again for sending, and the note then gives the
// sent size, since the saved file stays as it was.
TEST_F(McpScreenshots, SmallPicturesGoAsTheyAreLargeOnesScaled) {
  const auto small = dir_ / "small.png";
  write_png(small, solid(1024, 768, 200, 10, 10));
  json::Value r = screenshot_result(small.string(), 1024);
  EXPECT_FALSE(result_is_error(r));
  EXPECT_EQ(r.find("content")->items()[0].find("data")->as_string(), base64_encode(*read_file(small)));
  EXPECT_EQ(note_of(r), "Saved " + small.string());

  const auto large = dir_ / "large.png";
  write_png(large, solid(2048, 1536, 30, 60, 90));
  r = screenshot_result(large.string(), 1024);
  RgbImage sent = picture_of(r);
  EXPECT_EQ(sent.width, 1024u);
  EXPECT_EQ(sent.height, 768u);
  // Averaging equal pixels keeps the color: 30, 60 and 90 are 1e, 3c and 5a.
  EXPECT_EQ(sent.pixels.substr(0, 3), "\x1e\x3c\x5a");
  EXPECT_EQ(note_of(r), "Saved " + large.string() + " (sent at 1024x768; the file keeps the full size)");
  // Zero means no limit, so even the large file goes out unchanged.
  r = screenshot_result(large.string(), 0);
  EXPECT_EQ(r.find("content")->items()[0].find("data")->as_string(), base64_encode(*read_file(large)));

  const auto wide = dir_ / "wide.png";
  write_png(wide, solid(3000, 10, 1, 2, 3));
  // The width alone is over the limit, but both sides shrink to keep the shape.
  RgbImage strip = picture_of(screenshot_result(wide.string(), 1000));
  EXPECT_EQ(strip.width, 1000u);
  EXPECT_EQ(strip.height, 4u);
}

// The screenshot was saved before these steps, so trouble with sending it is told in the note and
// isError stays false.
TEST_F(McpScreenshots, FilesThatCannotBeReadOrDecoded) {
  const auto missing = dir_ / "missing.png";
  json::Value r = screenshot_result(missing.string(), 1024);
  EXPECT_FALSE(result_is_error(r));
  EXPECT_EQ(result_text(r), "Saved " + missing.string() + ", but reading it failed: No such file or directory");
  EXPECT_EQ(r.find("content")->size(), 1u);

  const auto text = dir_ / "text.png";
  ASSERT_TRUE(write_file_atomic(text, "not a picture"));
  r = screenshot_result(text.string(), 1024);
  // A file that cannot be decoded is still sent byte for byte, with the reason in the note.
  EXPECT_EQ(r.find("content")->items()[0].find("data")->as_string(), base64_encode("not a picture"));
  EXPECT_EQ(note_of(r), "Saved " + text.string() + " (sent at full size: not a PNG file (wrong signature))");

  // A header that promises a size the rest of the file does not hold.
  auto png = encode_png_rgb(solid(2000, 10, 1, 1, 1).pixels, 2000, 10);
  ASSERT_TRUE(png);
  const auto cut = dir_ / "cut.png";
  // A PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep the width of 2000 but
  // no complete picture data.
  ASSERT_TRUE(write_file_atomic(cut, png->substr(0, 40)));
  // The promised width is over the limit of 100, so the picture has to be decoded for scaling, and
  // that is the step that fails.
  r = screenshot_result(cut.string(), 100);
  EXPECT_EQ(r.find("content")->items()[0].find("data")->as_string(), base64_encode(png->substr(0, 40)));
  EXPECT_TRUE(note_of(r).starts_with("Saved " + cut.string() + " (sent at full size: ")) << note_of(r);
}

// At most 16 frames are shown, evenly spaced from the first to the last. Of 100 frames, place i
// takes i * 99 / 15 rounded down: place 1 is 6.6, so 6, and place 15 is 99.
TEST(McpContactSheet, FramesAndLayout) {
  EXPECT_EQ(contact_sheet_frames(100),
            (std::vector<std::size_t>{0, 6, 13, 19, 26, 33, 39, 46, 52, 59, 66, 72, 79, 85, 92, 99}));
  EXPECT_EQ(contact_sheet_frames(5), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  // One frame too many: one is left out in between, and the last, number 16, is still shown.
  EXPECT_EQ(contact_sheet_frames(17).size(), 16u);
  EXPECT_EQ(contact_sheet_frames(17).back(), 16u);

  // Zero selects a width of 1600. Four columns have three gaps of 4 pixels, so a cell is (1600 -
  // 12) / 4 = 397 wide and 397 * 360 / 640 = 223 high. Four rows and their gaps give 4 * 223 + 12
  // = 904.
  SheetLayout l = contact_sheet_layout(16, 640, 360, 0);
  EXPECT_EQ(l.columns, 4u);
  EXPECT_EQ(l.cell_width, 397u);
  EXPECT_EQ(l.cell_height, 223u);
  EXPECT_EQ(l.width, 1600u);
  EXPECT_EQ(l.height, 904u);
  l = contact_sheet_layout(5, 100, 50, 1600);
  // Five frames need three columns, as two by two holds four. The budget would allow cells of 530
  // pixels.
  EXPECT_EQ(l.columns, 3u);
  EXPECT_EQ(l.rows, 2u);
  EXPECT_EQ(l.cell_width, 100u);  // never wider than the frame
  // A budget too small for the columns gives cells of 16 pixels.
  l = contact_sheet_layout(16, 640, 360, 10);
  EXPECT_EQ(l.cell_width, 16u);
  EXPECT_EQ(l.cell_height, 9u);
  l = contact_sheet_layout(1, 8, 4, 0);
  // The minimum of 16 wins over the frame's own width, so a frame of 8 by 4 is enlarged to 16 by
  // 8.
  EXPECT_EQ(l.cell_width, 16u);
  EXPECT_EQ(l.cell_height, 8u);
}

TEST_F(McpScreenshots, ContactSheetOfFiveFrames) {
  json::Value frames = json::Value::array();
  // The shades differ from each other and from the gap's 16, so one pixel tells which frame a cell
  // holds.
  const unsigned char shades[5] = {40, 80, 120, 160, 200};
  for (int i = 0; i < 5; ++i) {
    auto path = dir_ / ("frame_00" + std::to_string(i) + ".png");
    write_png(path, solid(40, 20, shades[i], 0, 0));
    frames.push_back(path.string());
  }
  frames.push_back(5);  // not a frame
  json::Value result = json::Value::object();
  result.set("frames", frames);
  result.set("seconds_between", 0.1);
  result.set("dir", dir_.string());
  json::Value r = contact_sheet_result(result, 100);
  RgbImage sheet = picture_of(r);
  // 3 columns: (100 - 8) / 3 = 30 wide, 15 high; 3*30 + 8 by 2*19 - 4.
  ASSERT_EQ(sheet.width, 98u);
  ASSERT_EQ(sheet.height, 34u);
  // Reads the red byte of a pixel. Without the cast, shades above 127 would be negative where char
  // is signed.
  auto at = [&](std::uint32_t x, std::uint32_t y) { return static_cast<unsigned char>(sheet.pixels[(y * sheet.width + x) * 3]); };
  EXPECT_EQ(at(0, 0), 40);
  // Cells start every 30 + 4 pixels across, at 0, 34 and 68, and every 15 + 4 down, at 0 and 19.
  // The points below lie on cell edges, so a shift by one pixel shows.
  EXPECT_EQ(at(34, 0), 80);
  EXPECT_EQ(at(30, 0), 16);  // the gap
  EXPECT_EQ(at(68, 14), 120);
  EXPECT_EQ(at(0, 19), 160);
  EXPECT_EQ(at(34, 33), 200);
  EXPECT_EQ(at(68, 33), 16);  // the sixth cell stays empty
  EXPECT_EQ(note_of(r), "Recorded 5 frames, 0.10 s apart, in " + dir_.string() +
                            ". The picture shows frames 0, 1, 2, 3, 4 left to right, top to bottom, 3 to a row. Each "
                            "frame is frame_NNN.png in that folder.");
}

TEST_F(McpScreenshots, ContactSheetFailures) {
  json::Value result = json::Value::object();
  result.set("frames", json::Value::array());
  json::Value r = contact_sheet_result(result, 0);
  EXPECT_FALSE(result_is_error(r));
  // Facts missing from the result are written as question marks. The recording itself did not
  // fail, so this is not an error.
  EXPECT_EQ(result_text(r), "Recorded 0 frames, ? s apart, in ?. The contact sheet failed: no frames");

  const auto first = dir_ / "frame_000.png";
  write_png(first, solid(8, 8, 1, 1, 1));
  const auto second = dir_ / "frame_001.png";
  // The second file is never written. One unreadable frame is enough to give up the whole sheet,
  // though the first one is fine.
  result.set("frames", json::Value::array({first.string(), second.string()}));
  result.set("seconds_between", 2);
  r = contact_sheet_result(result, 0);
  EXPECT_EQ(r.find("content")->size(), 1u);
  EXPECT_EQ(result_text(r), "Recorded 2 frames, 2.00 s apart, in ?. The contact sheet failed: " + second.string() +
                                ": No such file or directory");
  // Through the reply conversion.
  json::Value reply = json::Value::object();
  reply.set("ok", true);
  reply.set("result", result);
  // A successful record reply with a list of frames takes the same path, so the texts must match.
  // The size passed makes no difference, since the sheet fails before it is drawn.
  EXPECT_EQ(result_text(reply_to_tool_result(row_of("record"), reply, 1600)), result_text(r));
}

}  // namespace
}  // namespace hv::play
