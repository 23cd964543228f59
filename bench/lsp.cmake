# The language-server client: frames read from a child through the reader
# thread against the JSON reader in memory, diagnostics applied to a large
# Go file and its didChange built.
hv_bench(lsp DEPS hv::code)
