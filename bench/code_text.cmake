# The code editor's text work on a 100,000-line Luau file: highlighting
# against a plain scan that decodes and classes every character, and find
# and replace all of "local".
hv_bench(code_text DEPS hv::code)
