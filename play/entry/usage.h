#pragma once

#include <string_view>

namespace hv::play {

// The usage text; printing it adds the final line feed.
inline constexpr std::string_view kUsage =
    "Usage:\n"
    "  halvern-play <folder> [engine flags] [--shot <file.png>]\n"
    "      Run a project. Files reload while it runs. F5 reloads everything.\n"
    "      --shot saves a screenshot 1.5 s after the game starts, then quits.\n"
    "      With --edit the picture shows the editor.\n"
    "      --saves <dir> keeps save files in <dir> instead of the user's data folder.\n"
    "      --player runs it as players get it: no editors, no file watching and\n"
    "      no agent channel, whatever other flags say.\n"
    "  halvern-play check <folder> [--frames <n>]\n"
    "      Load the project and run its scripts for n frames (default 120)\n"
    "      without a window. Prints every error. Exit code 1 if any.\n"
    "  halvern-play test <folder> [name ...] [--json]\n"
    "      Run the playtests in <folder>/tests without a window, each from a\n"
    "      fresh load of the game. Prints a line per test, or a JSON report with\n"
    "      --json. Exit code 1 if any fails.\n"
    "  halvern-play <folder> --code\n"
    "      Open a folder in the code editor. A folder without game.json (a Rust\n"
    "      project, a Go server) opens with an empty world.\n"
    "  halvern-play new <folder> [title] [--template blank|3d|vr]\n"
    "      Write a starter project. Default template is 3d (flat-screen scene).\n"
    "      blank is a bare scene; vr is the 3d starter marked for headset play.\n"
    "  halvern-play mcp [--port <n>]\n"
    "      Run an MCP server on stdin and stdout for AI agents. Its tools forward\n"
    "      to the game on 127.0.0.1:<n> (default 7700) and can start, stop, check\n"
    "      and export games. See the MCP server section of docs/agents.md.\n"
    "  halvern-play export <folder> <out> [--zip] [--name <Name>]\n"
    "      Check the game, then write a folder a player can run: the game's files,\n"
    "      this program copied as <Name>.x86_64 and export.json. The out folder\n"
    "      must be new or empty and outside the game. The exported program opens\n"
    "      the game with no editors, no file watching and no agent channel.\n"
    "  halvern-play skills [export <dir>]\n"
    "      List the agent skills, or write each as <dir>/halvern-<name>/SKILL.md\n"
    "      for Claude Code (for example <your project>/.claude/skills).\n"
    "\n"
    "Engine flags: --edit (start in the scene editor), --code (start in the code\n"
    "editor), --fullscreen, --no-splash (skip the loading screen), --agent [port], --vr,\n"
    "--bench <seconds>, --no-vsync,\n"
    "--msaa <1|2|4|8>, --no-smaa, --size <width>x<height>, --tick <hz>,\n"
    "--quality <low|medium|high|ultra> (default: picked from the GPU, VRAM and RAM)";

}  // namespace hv::play
