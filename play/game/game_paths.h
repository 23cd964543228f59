#pragma once
// The normal form of a script path: slash_path lives with the script host,
// which names every script by it.

#include "play/script/script_path.h"
