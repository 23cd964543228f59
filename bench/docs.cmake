# The Docs pages: building the pages and the search index from the guide and
# the reference against libcmark's parse of the same texts (used here only),
# a search over the whole index, recomputed, and a frame of the Docs view on
# the longest page in a headless UI pass. libcmark through pkg-config,
# as bench/markdown.cmake does.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CMARK REQUIRED IMPORTED_TARGET libcmark)
hv_bench(docs DEPS hv::editor PkgConfig::CMARK)
