// The engine program: editor, game player and console tools.
#include "editor/host/editor_host.h"
#include "play/entry/cli.h"

int main(int argc, char** argv) { return hv::play::program_main(argc, argv, hv::editor::editor_maker); }
