// The program copy on real Windows console programs, PE32 and PE32+, linked
// here with Debian's mingw-w64 binutils (with version and icon resources
// from windres) and read back with Debian's python3-pefile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "json/value/value.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/branding/png_codec.h"
#include "play/project_files/manifest.h"
#include "play/export/program_copy.h"
#include "play/pe/pe_image.h"
#include "play/pe/resource_section.h"
#include "play/pe/resource_tree.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// The full path selects the system's Python, for which Debian's package installs pefile, whatever
// other Python the PATH may offer.
constexpr const char* kPython = "/usr/bin/python3";

// Reads a program with pefile and prints what the tests compare.
constexpr std::string_view kInspect = R"py(import json, struct, sys
import pefile
pe = pefile.PE(sys.argv[1])
out = {
    "magic": pe.OPTIONAL_HEADER.Magic,
    "subsystem": pe.OPTIONAL_HEADER.Subsystem,
    "sections": [s.Name.rstrip(b"\0").decode("latin-1") for s in pe.sections],
    "checksum": pe.OPTIONAL_HEADER.CheckSum,
    "generated_checksum": pe.generate_checksum(),
    "resources": [],
    "strings": [],
    "version": [],
    "group": [],
    "icons": {},
}
def key(e):
    return str(e.name) if e.name is not None else e.id
if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for l in n.directory.entries:
                d = l.data.struct
                data = pe.get_data(d.OffsetToData, d.Size)
                out["resources"].append([key(t), key(n), l.id, d.CodePage])
                if t.id == 14:
                    _, kind, count = struct.unpack_from("<HHH", data, 0)
                    for i in range(count):
                        out["group"].append(list(struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)))
                if t.id == 3:
                    out["icons"][str(n.id)] = [len(data), data[:8].hex()]
for infos in getattr(pe, "FileInfo", []):
    for info in infos:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                for k, v in table.entries.items():
                    out["strings"].append([k.decode(), v.decode()])
if hasattr(pe, "VS_FIXEDFILEINFO"):
    f = pe.VS_FIXEDFILEINFO[0]
    out["version"] = [f.FileVersionMS, f.FileVersionLS, f.ProductVersionMS, f.ProductVersionLS]
print(json.dumps(out))
)py";

// Both labels mark the same instruction, so one source serves both targets, each with its own
// entry name. The program just returns zero.
constexpr std::string_view kProgram = "\t.text\n\t.globl start\n\t.globl _start\nstart:\n_start:\n\txorl %eax, %eax\n\tret\n";

// One target of the cross tools. The prefix ends in a dash so that a tool's name can follow
// directly, and `magic` is the value that pefile should report for its programs.
struct Arch {
  std::string prefix;  // tool prefix
  std::string entry;
  std::uint16_t magic;
};

const Arch kArchs[] = {{"x86_64-w64-mingw32-", "start", 0x20B}, {"i686-w64-mingw32-", "_start", 0x10B}};

// Gives each test a scratch folder with the sources for the tools and the inspection script. Tests
// link their programs there, export them in place and read them back through inspect().
class PePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. A folder left behind
    // under the same id is removed first.
    dir_ = fs::temp_directory_path() / ("hv-pe-programs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A missing tool skips the test instead of failing it. Skipping inside SetUp also keeps the
    // test's body from running.
    for (const Arch& a : kArchs)
      if (!ran({a.prefix + "as", {"--version"}}))
        GTEST_SKIP() << a.prefix << "as is missing: install binutils-mingw-w64 (scripts/bootstrap does)";
    if (!ran({kPython, {"-c", "import pefile"}}))
      GTEST_SKIP() << "python3-pefile is missing: scripts/bootstrap installs it";
    ASSERT_TRUE(write_file_atomic(dir_ / "inspect.py", kInspect));
    ASSERT_TRUE(write_file_atomic(dir_ / "prog.s", kProgram));
    // windres preprocesses with a C compiler, which the resource file does
    // not need: its preprocessor here passes the file through.
    ASSERT_TRUE(write_file_atomic(dir_ / "pass.sh", "#!/bin/sh\nfor last; do :; done\nexec cat \"$last\"\n"));
    // windres starts the script as a command, so it needs the execute permission. The script's
    // loop ends holding the last argument, the resource file, which is then printed unchanged.
    fs::permissions(dir_ / "pass.sh", fs::perms::owner_all);
    // A 16-pixel PNG icon for windres, inside an .ico file.
    auto png = encode_png_rgba(std::string(16 * 16 * 4, '\x7F'), 16, 16);
    ASSERT_TRUE(png);
    // A 6-byte header and one 16-byte entry, 22 bytes in all, which is also the image offset that
    // the entry gives. The PNG follows directly.
    std::string ico(6 + 16, '\0');
    write_u16_at(ico, 2, 1);
    write_u16_at(ico, 4, 1);
    ico[6] = 16;
    ico[7] = 16;
    write_u16_at(ico, 10, 1);
    write_u16_at(ico, 12, 32);
    write_u32_at(ico, 14, static_cast<std::uint32_t>(png->size()));
    write_u32_at(ico, 18, 22);
    ico += *png;
    ASSERT_TRUE(write_file_atomic(dir_ / "old.ico", ico));
    // The version and product name differ from what the tests put in their manifests, and the icon
    // group has a name where the exported one has a number. Anything left over from here would
    // therefore show in the results.
    ASSERT_TRUE(write_file_atomic(dir_ / "res.rc", R"(1 VERSIONINFO
FILEVERSION 9,8,7,6
PRODUCTVERSION 9,8,7,6
FILEOS 0x40004
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "ProductName", "Old Product"
      VALUE "Comments", "kept nowhere"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
MAINICON ICON "old.ico"
)"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // False both when the tool cannot be started and when it ends with an error.
  static bool ran(ProcessSpec spec) {
    auto r = run_captured(std::move(spec));
    return r && r->status == 0;
  }

  // Returns nothing because ASSERT_ macros need a void function. A failure leaves this function
  // alone: the caller carries on, with the test already marked as failed.
  void run_ok(ProcessSpec spec) {
    // The tools run inside the scratch folder, so prog.s, res.rc and the icon named in it can be
    // given without a path.
    spec.cwd = dir_;
    // Copied before the spec is moved away, for use in the messages.
    std::string what = spec.program.string();
    auto r = run_captured(std::move(spec));
    ASSERT_TRUE(r) << what << ": " << r.error().message;
    ASSERT_EQ(r->status, 0) << what << ": " << r->err;
  }

  // Links prog.s (with res.rc when asked) as a console or windows program.
  fs::path link(const Arch& a, const std::string& subsystem, bool resources) {
    // The name joins target, subsystem and resources, as in x86_64-w64-mingw32-console-res, so
    // different kinds of program do not overwrite each other.
    std::string stem = a.prefix + subsystem + (resources ? "-res" : "");
    run_ok({a.prefix + "as", {"prog.s", "-o", stem + ".o"}});
    std::vector<std::string> args = {"--subsystem", subsystem, "-e", a.entry, "-o", stem + ".exe", stem + ".o"};
    if (resources) {
      run_ok({a.prefix + "windres",
              {"--preprocessor=" + (dir_ / "pass.sh").string(), "res.rc", "-O", "coff", "-o", stem + "-rc.o"}});
      args.push_back(stem + "-rc.o");
    }
    run_ok({a.prefix + "ld", args});
    // The linker was given a bare name in its working folder. Callers run elsewhere and need the
    // full path.
    return dir_ / (stem + ".exe");
  }

  // Runs the inspection script on a program and returns what it printed as JSON, or an empty value
  // after marking the test as failed.
  json::Value inspect(const fs::path& program) {
    auto r = run_captured({kPython, {(dir_ / "inspect.py").string(), program.string()}});
    // The error may be read just when there is no result, and the program's own error output just
    // when there is one.
    EXPECT_TRUE(r && r->status == 0) << (r ? r->err : r.error().message);
    if (!r) return {};
    auto v = json::parse(r->out);
    EXPECT_TRUE(v) << r->out;
    return v ? *v : json::Value();
  }

  // A game folder with an icon of `side` pixels.
  fs::path game_with_icon(std::uint32_t side) {
    fs::path game = dir_ / "game";
    fs::create_directories(game / "art");
    // The multiplication is done in std::size_t, not in 32 bits. Each pixel has four bytes.
    std::string pixels(std::size_t{side} * side * 4, '\0');
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      // The red byte follows the byte position: 0, 4, 8 and so on, wrapping to 1 at pixel 63 (252
      // modulo 251). The image is thus not a single colour, and the fourth byte makes every pixel
      // opaque.
      pixels[i] = static_cast<char>(i % 251);
      pixels[i + 3] = '\xFF';
    }
    auto png = encode_png_rgba(pixels, side, side);
    // EXPECT_ and not ASSERT_, which cannot be used in a function that returns a value.
    EXPECT_TRUE(png);
    EXPECT_TRUE(write_file_atomic(game / "art/icon.png", *png));
    return game;
  }

  fs::path dir_;
};

// Copies the items into a plain vector, so that one comparison covers number, order and content.
std::vector<std::string> string_items(const json::Value& array) {
  std::vector<std::string> out;
  for (const json::Value& v : array.items()) out.emplace_back(v.as_string());
  return out;
}

TEST_F(PePrograms, WindresResourcesReadAsTheirTree) {
  for (const Arch& a : kArchs) {
    fs::path exe = link(a, "console", true);
    auto image = check_pe_headers(*read_file(exe));
    ASSERT_TRUE(image) << image.error().message;
    auto tree = parse_resource_tree(*image);
    ASSERT_TRUE(tree) << tree.error().message;
    // The tree has three levels: type, name or number, and language. The version resource is
    // number 1 in res.rc.
    EXPECT_TRUE(tree->at(ResourceName::id(kVersionType)).at(ResourceName::id(1)).contains(kEnglishUs));
    // A name given as text stays text and is not turned into a number.
    EXPECT_TRUE(tree->at(ResourceName::id(kIconGroupType)).contains(ResourceName::text("MAINICON")));
    // The .ico file holds one image, so there is one icon resource behind the group.
    EXPECT_EQ(tree->at(ResourceName::id(kIconType)).size(), 1u);
  }
}

TEST_F(PePrograms, AConsoleCopyBecomesAWindowedProgramWithTheGamesVersionAndIcon) {
  fs::path game = game_with_icon(200);
  Manifest manifest;
  manifest.title = "Space Race";
  manifest.version = "1.2";
  manifest.company = "Halvern Test Studio";
  manifest.copyright = "(c) 2024 Test";
  manifest.icon = "art/icon.png";
  for (const Arch& a : kArchs) {
    fs::path exe = link(a, "console", true);
    auto linked = check_pe_headers(*read_file(exe));
    ASSERT_TRUE(linked);
    // The subsystem is at offset 68 of the optional header in both PE32 and PE32+. The program has
    // to start as a console one, or the change checked below would prove nothing.
    ASSERT_EQ(*read_u16_at(linked->bytes, linked->optional_header + 68), 3) << a.prefix;  // console
    // The program is rewritten in place, so the same path is inspected afterwards.
    ASSERT_TRUE(build_export_exe(exe, game, manifest, "Space Race", "Space_Race.exe"));
    json::Value after = inspect(exe);
    EXPECT_EQ(after["magic"].as_double(), a.magic);
    EXPECT_EQ(after["subsystem"].as_double(), 2) << a.prefix;
    // The old resource section stays in the file under a new name, and the new section comes last.
    // ".rsrcold" fills the 8 bytes of a section name exactly.
    EXPECT_EQ(string_items(after["sections"]), (std::vector<std::string>{".text", ".idata", ".rsrcold", ".rsrc"}));
    // pefile works out the checksum again from the finished file, so a change made after the
    // checksum was stored would show here.
    EXPECT_EQ(after["checksum"].as_double(), after["generated_checksum"].as_double());
    // One version resource; the old icon group is gone; six icons 1..6.
    std::vector<std::string> resources;
    for (const json::Value& r : after["resources"].items()) resources.push_back(json::to_text(r));
    // Each row is type, name, language and code page: 3 is an icon image, 14 an icon group and 16
    // the version, all in US English (1033). The old group would appear as a row with MAINICON in
    // it.
    std::vector<std::string> want = {"[3,1,1033,0]", "[3,2,1033,0]", "[3,3,1033,0]",  "[3,4,1033,0]",
                                     "[3,5,1033,0]", "[3,6,1033,0]", "[14,1,1033,0]", "[16,1,1033,0]"};
    EXPECT_EQ(resources, want) << a.prefix;
    std::vector<std::string> strings;
    for (const json::Value& s : after["strings"].items()) strings.push_back(json::to_text(s));
    // Compared as a whole and in order, so the "Comments" and "Old Product" strings of the linked
    // program must be gone as well.
    EXPECT_EQ(strings, (std::vector<std::string>{
                           R"(["FileDescription","Space Race"])", R"(["ProductName","Space Race"])",
                           R"(["InternalName","Space Race"])", R"(["OriginalFilename","Space_Race.exe"])",
                           R"(["FileVersion","1.2"])", R"(["ProductVersion","1.2"])",
                           R"(["CompanyName","Halvern Test Studio"])", R"(["LegalCopyright","(c) 2024 Test"])"}));
    // Version 1.2 is packed as 1 * 65536 + 2 = 65538 in the upper half. The two parts not given
    // are zero, and the file and product versions are equal.
    EXPECT_EQ(json::to_text(after["version"]), "[65538,0,65538,0]");
    // A 200-pixel icon gives 16 to 128; each entry names its image's size.
    const std::uint32_t sides[] = {16, 24, 32, 48, 64, 128};
    // ASSERT_ stops here on a wrong count, since the loop below indexes six entries.
    ASSERT_EQ(after["group"].size(), 6u) << json::to_text(after["group"]);
    for (std::size_t i = 0; i < 6; ++i) {
      // The fields follow the script's unpacking: 0 and 1 are width and height, 4 the planes, 5
      // the bits per pixel, 6 the size in bytes and 7 the number of the icon resource.
      const json::Value& e = after["group"][i];
      EXPECT_EQ(e[0].as_double(), sides[i]);
      EXPECT_EQ(e[1].as_double(), sides[i]);
      EXPECT_EQ(e[4].as_double(), 1);
      EXPECT_EQ(e[5].as_double(), 32);
      EXPECT_EQ(e[7].as_double(), static_cast<double>(i + 1));
      const json::Value* icon = after["icons"].find(std::to_string(i + 1));
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ((*icon)[0].as_double(), e[6].as_double());
      // The first eight bytes are the PNG signature, so the images are stored as PNG at every
      // size.
      EXPECT_EQ((*icon)[1].as_string(), "89504e470d0a1a0a");
    }
  }
}

TEST_F(PePrograms, ProgramsWithoutResourcesAndSecondPassesStayReadable) {
  Manifest bare;  // no version, company, copyright or icon
  for (const Arch& a : kArchs) {
    fs::path exe = link(a, "console", false);
    // The manifest names no icon, so the scratch folder can serve as the game folder.
    ASSERT_TRUE(build_export_exe(exe, dir_, bare, "Space_Race", "Space_Race.exe"));
    json::Value once = inspect(exe);
    // The linked program had no resource section, so one is added and nothing is renamed.
    EXPECT_EQ(string_items(once["sections"]), (std::vector<std::string>{".text", ".idata", ".rsrc"}));
    std::vector<std::string> strings;
    for (const json::Value& s : once["strings"].items()) strings.push_back(json::to_text(s));
    // The four strings come from the title and file name passed in. Fields that the manifest
    // leaves empty get no string at all, not an empty one.
    EXPECT_EQ(strings, (std::vector<std::string>{
                           R"(["FileDescription","Space_Race"])", R"(["ProductName","Space_Race"])",
                           R"(["InternalName","Space_Race"])", R"(["OriginalFilename","Space_Race.exe"])"}));
    // A second rewrite of the same file keeps the first section, renamed.
    auto image = check_pe_headers(*read_file(exe));
    ASSERT_TRUE(image);
    auto tree = parse_resource_tree(*image);
    ASSERT_TRUE(tree);
    // The writer is called directly because build_export_exe leaves a program that is already
    // windowed as it is. It changes the image in place, and the next line saves those bytes.
    ASSERT_TRUE(write_resource_section(*image, *tree));
    ASSERT_TRUE(write_file_atomic(exe, image->bytes));
    json::Value twice = inspect(exe);
    EXPECT_EQ(string_items(twice["sections"]), (std::vector<std::string>{".text", ".idata", ".rsrcold", ".rsrc"}));
    EXPECT_EQ(twice["checksum"].as_double(), twice["generated_checksum"].as_double());
    // The tree was read from the first pass and written back unchanged, so the strings must read
    // the same after the second.
    EXPECT_EQ(json::to_text(twice["strings"]), json::to_text(once["strings"]));
  }
}

// The manifest asks for an icon and a version, yet a program linked for the windows subsystem must
// not change at all.
TEST_F(PePrograms, AWindowedProgramStaysByteForByte) {
  fs::path game = game_with_icon(64);
  Manifest manifest;
  manifest.icon = "art/icon.png";
  manifest.version = "3.1";
  for (const Arch& a : kArchs) {
    fs::path exe = link(a, "windows", true);
    // Read before the export, which works on this same file.
    const std::string original = *read_file(exe);
    // Leaving the program alone counts as success, not as an error.
    ASSERT_TRUE(build_export_exe(exe, game, manifest, "Game", "Game.exe"));
    EXPECT_EQ(*read_file(exe), original) << a.prefix;
  }
}

}  // namespace
}  // namespace hv::play
