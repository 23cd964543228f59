# Shared helpers for the module CMakeLists.

set(HV_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# Sources are compiled in batches, so the standard and project headers are
# read, and the inline functions and templates they share made, once a batch
# rather than once a file. A target's sources are cut into as few batches as
# keep each within HV_UNITY_MAX_FILES files, all of about one size; 0 turns
# unity builds off. Batches of up to 64 take about a tenth less processor
# time than batches of 32 for the libraries and a quarter less for the tests,
# and there are still enough of them to keep two cores busy; a batch takes up
# to about 2 GB. A smaller bound (-DHV_UNITY_MAX_FILES=8) rebuilds faster
# after an edit of one file. Names private to a file stay apart from those of
# the other files of its target, so any batch size compiles. (The bound was
# HV_UNITY_BATCH and then HV_UNITY_FILES, which older build folders keep in
# their cache unused.)
set(HV_UNITY_MAX_FILES 64 CACHE STRING "Most source files in one unity batch (0: no unity build)")

# The standard headers are most of what every batch and benchmark reads
# (over 100,000 lines each); they are read once into a precompiled header
# for each set of flags (the libraries and programs, the tests, the
# benchmarks) and taken from it by every target of the set. Every one
# compiles for threads (-pthread), as most link them, so that the macros the
# header was made with are the same everywhere.
option(HV_PRECOMPILED_HEADERS "Read the standard headers from one precompiled header a set of flags" ON)
# hv_std_headers(<target> <set> [HEADERS <header>...] [DEPS <targets>...]): the
# set's header is made with its first target's flags, with the headers the
# set reads besides (a test framework) and the libraries that bring them.
function(hv_std_headers target flags)
  if(NOT HV_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(S "" "" "HEADERS;DEPS" ${ARGN})
  set(owner hv_std_headers_${flags})
  if(NOT TARGET ${owner})
    # A C target reuses a C header too; the sets with headers of their own
    # serve C++ alone.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/std_headers.cpp)
    if(NOT S_HEADERS)
      list(APPEND sources ${PROJECT_SOURCE_DIR}/cmake/std_headers.c)
    endif()
    add_library(${owner} OBJECT ${sources})
    get_target_property(options ${target} COMPILE_OPTIONS)
    target_compile_options(${owner} PRIVATE ${options} -pthread)
    target_precompile_headers(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/std_headers.h ${S_HEADERS})
    if(S_DEPS)
      target_link_libraries(${owner} PRIVATE ${S_DEPS})
    endif()
  endif()
  target_compile_options(${target} PRIVATE -pthread)
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

function(hv_unity target)
  if(HV_UNITY_MAX_FILES GREATER 0)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|c)$")
    list(LENGTH sources count)
    math(EXPR batches "(${count} + ${HV_UNITY_MAX_FILES} - 1) / ${HV_UNITY_MAX_FILES}")
    if(batches LESS 1)
      set(batches 1)
    endif()
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# hv_module(<name> [DEPS <targets>...])
# One static library per module: every .cpp below the module folder except
# tests/, with the module's parent folder on the include path so that headers
# are reached as "<module>/<subsystem>/<file>.h".
function(hv_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  list(FILTER sources EXCLUDE REGEX "/tools/")
  add_library(hv_${name} STATIC ${sources})
  add_library(hv::${name} ALIAS hv_${name})
  target_include_directories(hv_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(hv_${name} PRIVATE ${HV_WARNINGS})
  target_link_libraries(hv_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  hv_unity(hv_${name})
  hv_std_headers(hv_${name} libraries)
endfunction()

# hv_test_program(<target> [X_SOURCES <files>...]): how every GoogleTest
# program compiles. Test bodies are mostly calls into the optimised
# libraries: -Og compiles them in about half the time of -O2 (-O0 is no
# faster, as the inline functions it leaves out of line cost as much to
# emit). X_SOURCES, the files that include the X headers, compile on their
# own so that the X macros (None, Status, Bool ...) stay out of the batches.
#
# Test and benchmark programs carry no debug information of their own
# unless asked for (-DHV_TEST_DEBUG_INFO=ON, as when debugging a test): it
# is a fifth of their compile time, and a clean `make test` on a small
# machine spends most of its time compiling. The libraries keep theirs.
option(HV_TEST_DEBUG_INFO "Debug information in the test and benchmark programs' own code" OFF)
set(HV_TEST_DEBUG_FLAG "")
if(NOT HV_TEST_DEBUG_INFO)
  set(HV_TEST_DEBUG_FLAG -g0)
endif()
function(hv_test_program target)
  cmake_parse_arguments(P "" "" "X_SOURCES" ${ARGN})
  target_compile_options(${target} PRIVATE ${HV_WARNINGS} -Og ${HV_TEST_DEBUG_FLAG})
  hv_unity(${target})
  hv_std_headers(${target} tests HEADERS <gtest/gtest.h> <gmock/gmock.h> DEPS GTest::gmock)
  if(P_X_SOURCES)
    set_source_files_properties(${P_X_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# hv_tests(<name> [SHARDS <n>] [COST <s>...] [DEPS <targets>...])
# The module's GoogleTest program from <module>/tests/*.cpp, run as
# <name>.tests (hv_test_runs).
function(hv_tests name)
  if(NOT HV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "SHARDS" "DEPS;COST" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  # tests/programs/ holds child programs that tests start, built on their own;
  # tests/window/ and tests/pictures/ the tests that need a display, run
  # under Xvfb on their own.
  list(FILTER sources EXCLUDE REGEX "/tests/programs/")
  list(FILTER sources EXCLUDE REGEX "/tests/window/")
  list(FILTER sources EXCLUDE REGEX "/tests/pictures/")
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  hv_test_program(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE hv::${name} ${T_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    HV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  hv_test_runs(${name}.tests PROGRAM ${name}_tests SHARDS ${T_SHARDS} COST ${T_COST})
endfunction()

# hv_test_runs(<name> PROGRAM <target> [SCREEN <WxH>] [FILTER <gtest filter>]
#              [SHARDS <n>] [TIMEOUT <s>] [COST <s>...] [WORKING_DIRECTORY <dir>])
# A GoogleTest program run as one ctest test, its cases in one process: the
# program starts once rather than once a case (a start costs a big program
# about 40 ms of processor time, as much as most of its cases). With SCREEN
# it needs a display and runs under an Xvfb server of its own. With SHARDS
# its cases are dealt into <n> runs, <name>.1 ... <name>.<n>, each with a
# server of its own if it has one: ctest runs them side by side, and on a
# machine of two cores no run of a long program comes near its time limit.
# COST is about how long the run takes on two cores, one for every run or
# one each: ctest starts the costliest first, so that a clean clone, with no
# times of its own yet, does not end on a long run started last. A run
# slowed to a few frames a second mostly waits and is given half its time,
# so that it starts beside runs that keep the processor busy, not beside
# another slowed one. A failing run prints only the cases that failed.

# The xvfb-run command of the next display test run, from `program` and
# `R_SCREEN` of the caller. xvfb-run looks for a free server number from the
# one it is given, and two runs that start together from the same number can
# take the same one (the second then talks to the first's server, which
# refuses it): each run starts its search from a number of its own.
macro(hv_display_command out)
  get_property(server GLOBAL PROPERTY HV_NEXT_SERVER_NUMBER)
  if(NOT server)
    set(server 100)
  endif()
  math(EXPR next "${server} + 4")
  set_property(GLOBAL PROPERTY HV_NEXT_SERVER_NUMBER ${next})
  set(${out} ${HV_XVFB_RUN} -a -n ${server} -s "-screen 0 ${R_SCREEN}x24" ${program})
endmacro()

function(hv_test_runs name)
  cmake_parse_arguments(R "" "PROGRAM;SCREEN;FILTER;SHARDS;TIMEOUT;WORKING_DIRECTORY" "COST" ${ARGN})
  set(program $<TARGET_FILE:${R_PROGRAM}> --gtest_brief=1)
  if(R_FILTER)
    list(APPEND program "--gtest_filter=${R_FILTER}")
  endif()
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 600)
  endif()
  if(NOT R_COST)
    set(R_COST 0)
  endif()
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT R_SHARDS OR R_SHARDS LESS 2)
    set(R_SHARDS 1)
  endif()
  if(R_SCREEN)
    find_program(HV_XVFB_RUN xvfb-run REQUIRED)
  endif()
  list(LENGTH R_COST costs)
  math(EXPR last "${R_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(run ${name}.${number})
    if(R_SHARDS EQUAL 1)
      set(run ${name})
    endif()
    set(command ${program})
    if(R_SCREEN)
      hv_display_command(command)
    endif()
    add_test(NAME ${run} COMMAND ${command} WORKING_DIRECTORY ${R_WORKING_DIRECTORY})
    if(costs EQUAL R_SHARDS)
      list(GET R_COST ${index} cost)
    else()
      list(GET R_COST 0 cost)
    endif()
    set_tests_properties(${run} PROPERTIES TIMEOUT ${R_TIMEOUT} COST ${cost})
    if(R_SHARDS GREATER 1)
      set_tests_properties(${run} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${R_SHARDS};GTEST_SHARD_INDEX=${index}")
    endif()
  endforeach()
endfunction()

# hv_display_test(<name> PROGRAM <target> SCREEN <WxH> ...): hv_test_runs of
# a program that needs a display.
function(hv_display_test name)
  cmake_parse_arguments(D "" "SCREEN" "" ${ARGN})
  if(NOT D_SCREEN)
    message(FATAL_ERROR "hv_display_test(${name}) needs SCREEN")
  endif()
  hv_test_runs(${name} SCREEN ${D_SCREEN} ${D_UNPARSED_ARGUMENTS})
endfunction()

# hv_bench(<name> DEPS <targets>... [LAUNCHER <command>...] [COST <s>]):
# bench/<name>.cpp as bench_<name>; make test runs it through the launcher
# when one is given (xvfb-run for a benchmark that needs a display). COST is
# as hv_test_runs has it, for a smoke run that takes long.
function(hv_bench name)
  cmake_parse_arguments(B "" "COST" "DEPS;LAUNCHER" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_compile_options(bench_${name} PRIVATE ${HV_WARNINGS} ${HV_TEST_DEBUG_FLAG})
  hv_std_headers(bench_${name} benchmarks HEADERS <benchmark/benchmark.h> DEPS benchmark::benchmark)
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  # make test runs each benchmark once at a tiny size (bench/bench_size.h),
  # so one that no longer runs to its end fails the tests.
  if(HV_BUILD_TESTS)
    add_test(NAME bench.${name} COMMAND ${B_LAUNCHER} $<TARGET_FILE:bench_${name}> --benchmark_min_time=0.000001)
    # A benchmark that skips with an error still exits 0; its report says so.
    set_tests_properties(bench.${name} PROPERTIES ENVIRONMENT HV_BENCH_SMOKE=1 TIMEOUT 300
                         FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
    if(B_COST)
      set_tests_properties(bench.${name} PROPERTIES COST ${B_COST})
    endif()
  endif()
endfunction()

# hv_embed_texts(<target> <folder> <header> <namespace>)
# Compiles the Markdown texts below <folder> into <target> (cmake/embed_texts.cmake);
# <header> declares what the generated source defines in <namespace>.
function(hv_embed_texts target dir header namespace)
  file(GLOB_RECURSE texts CONFIGURE_DEPENDS ${dir}/*.md)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_texts.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTEXT_DIR=${dir} -DOUT=${out} -DHEADER=${header} -DNAMESPACE=${namespace}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_texts.cmake
    DEPENDS ${texts} ${CMAKE_SOURCE_DIR}/cmake/embed_texts.cmake
    COMMENT "Embedding the texts of ${dir}")
  target_sources(${target} PRIVATE ${out})
endfunction()
