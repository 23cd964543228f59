# Parsing a large Markdown document against libcmark's parse of the same
# text (used here only, never by the program), and a frame of the cached
# document drawn into a scroll area. libcmark through pkg-config: Debian's
# CMake file for it also asks for the cmark program, which is not installed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
hv_bench(markdown DEPS hv::ui PkgConfig::CMARK)
