# The editor's two long lists in one frame each: the outliner drawing 1,000
# listed entities (of 10,000), and the search palette filtering them by a
# typed query; goals under 0.3 ms and 1 ms.
hv_bench(editor_lists DEPS hv::editor)
