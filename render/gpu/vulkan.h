#pragma once
// Vulkan through volk's function pointers: the loader library is opened at
// run time, so a machine without it gets an error rather than a program that
// does not start.

#include <volk.h>
