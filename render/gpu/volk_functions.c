/* The Vulkan entry points as volk's function pointers, filled when the loader
   library is opened at run time. */
#include <volk.c>
