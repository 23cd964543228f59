// write_png on a small game: where an image may go, how its base64 is
// read, and that nothing is written until the bytes check as a PNG.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/fs/files.h"
#include "play/mcp/tool_result.h"
#include "platform/fs/project_backup.h"
#include "play/tests/headless_game_fixture.h"

namespace hv::play::testing {
namespace {

// Each test drives write_png through the JSON command text and then checks two things, the reply
// and the bytes on disk, because a refusal must leave no file behind.
class WritePng : public HeadlessGameTest {
 protected:
  void SetUp() override {
    // Names ProjectTest instead of the direct base, so a SetUp in HeadlessGameTest would be
    // skipped. The two project files must be on disk before open() runs.
    ProjectTest::SetUp();
    write("game.json", R"({"title": "Pictures", "scene": "scenes/main.json"})");
    write("scenes/main.json", R"({"entities": []})");
    open();
  }
  std::string write_png(std::string_view path, std::string_view data) {
    json::Value args = json::Value::object();
    args.set("cmd", "write_png");
    args.set("path", path);
    args.set("data", data);
    return command(json::to_text(args));
  }
};

TEST_F(WritePng, WritesACheckedImageWhereImagesGo) {
  const std::string png = make_png(3, 2);
  const std::string reply = write_png("./textures/wall.png", base64_encode(png));
  // rfind with position 0 can only match at the start, so this is a prefix test that ignores the
  // value after "modified".
  EXPECT_EQ(reply.rfind(R"({"modified":)", 0), 0u) << reply;
  EXPECT_NE(reply.find(R"("path":"textures/wall.png","size":)" + std::to_string(png.size()) + "}"), std::string::npos)
      << reply;
  EXPECT_EQ(on_disk("textures/wall.png"), png);
  // Writing over it keeps the version it replaced.
  const std::string other = make_png(1, 1);
  // The path sent is ui\icon.png with one backslash; the reply must give it back with a forward
  // slash.
  EXPECT_NE(write_png("ui\\icon.png", base64_encode(other)).find(R"("path":"ui/icon.png")"), std::string::npos);
  write_png("textures/wall.png", base64_encode(other));
  EXPECT_EQ(on_disk("textures/wall.png"), other);
  // wall.png was written twice, but the first write had nothing to replace, so one backup is
  // right.
  EXPECT_EQ(list_backups(project, "textures/wall.png").size(), 1u);
}

TEST_F(WritePng, ReadsBase64OneCharacterAtATime) {
  const std::string png = make_png(4, 4);
  const std::string plain = base64_encode(png);
  std::string wrapped;
  for (std::size_t i = 0; i < plain.size(); i += 76) wrapped += plain.substr(i, 76) + "\r\n";
  // If the text has no padding, find gives npos and substr keeps it whole, so this holds for an
  // image of any size.
  const std::string unpadded = plain.substr(0, plain.find('='));
  // The cases accept line breaks, leading blanks and missing padding. They also expect reading to
  // end at the first =, so characters refused earlier in the text do no harm after it.
  const struct {
    std::string data;
    bool writes;
  } cases[] = {
      {wrapped, true},
      {" \t" + plain, true},
      {unpadded + "==" + "anything at all, even -_!", true},
      {unpadded, true},
  };
  for (const auto& c : cases) {
    // Without this, the file left by the previous case would satisfy the on_disk check even if
    // this case wrote nothing.
    std::filesystem::remove(project / "textures" / "a.png");
    EXPECT_NE(write_png("textures/a.png", c.data).find(R"("path":"textures/a.png")"), std::string::npos) << c.data;
    EXPECT_EQ(on_disk("textures/a.png"), png) << c.data;
  }
}

TEST_F(WritePng, RefusalsWriteNothing) {
  const std::string png = base64_encode(make_png(2, 2));
  // The length is given because the bytes contain zeros; built from the pointer alone, the string
  // would end after the first four.
  std::string jpeg_bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22);
  // Over 2 MB once decoded: 2,097,153 bytes take 2,796,204 symbols.
  const std::string huge(2796204, 'A');
  const struct {
    std::string_view path;
    std::string data;
    std::string error;
  } cases[] = {
      {"textures/a.PNG", png, "textures/a.PNG: path must be ui/... or textures/... and end with .png"},
      {"images/a.png", png, "images/a.png: path must be ui/... or textures/... and end with .png"},
      {"Textures/a.png", png, "Textures/a.png: path must be ui/... or textures/... and end with .png"},
      {"textures/../../a.png", png, ""},
      {"textures/a.png", png.substr(0, 8) + "-" + png.substr(8), "data is not standard base64"},
      {"textures/a.png", png.substr(0, 8) + "_" + png.substr(8), "data is not standard base64"},
      {"textures/a.png", huge, "textures/a.png: larger than 2 MB"},
      {"textures/a.png", base64_encode(jpeg_bytes), ""},
  };
  for (const auto& c : cases) {
    const std::string answer = write_png(c.path, c.data);
    // An empty error in the table stands for a refusal whose wording is not fixed here: only the
    // "error: " prefix is checked.
    if (c.error.empty())
      EXPECT_EQ(answer.rfind("error: ", 0), 0u) << c.path << ": " << answer;
    else
      EXPECT_EQ(answer, failure(c.error)) << c.path;
  }
  EXPECT_EQ(on_disk("textures/a.png"), "<missing>");
  // textures/../../a.png climbs one level above the project folder, so the refusal is also checked
  // outside the project.
  EXPECT_FALSE(std::filesystem::exists(root_ / "a.png"));
  // The image check's own text follows the path.
  EXPECT_EQ(write_png("textures/a.png", base64_encode(jpeg_bytes)).rfind("error: textures/a.png: ", 0), 0u);
  // Exactly at the limit the size passes and the image check decides.
  const std::string at_limit(2796202, 'A');
  EXPECT_EQ(write_png("textures/a.png", at_limit).find("larger than"), std::string::npos);
  // Sent as raw JSON because the helper always sets both fields and could not leave out "data".
  EXPECT_EQ(command(R"({"cmd": "write_png", "path": "textures/a.png"})"), failure(R"(give "path" and "data")"));
}

}  // namespace
}  // namespace hv::play::testing
