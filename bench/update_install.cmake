# A release file of 200 MB from a loopback server through the update's
# staging (download with its running SHA-256), the apply's second hash and
# the move into place, beside sha256sum + cp of the same file; and the
# checked unpack of a 200 MB .tar.gz beside tar -xzf. Goals: within 2.5x
# and 1.5x of those.
pkg_check_modules(BENCH_ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
hv_bench(update_install DEPS hv::player PkgConfig::BENCH_ARCHIVE)
