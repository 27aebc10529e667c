# Small helpers so each folder's CMakeLists.txt stays a few lines long.

function(brazzly_add_folders)
  foreach(folder IN LISTS ARGN)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt")
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()

# brazzly_library(NAME name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Makes the static library brazzly_<name> with the repository root on its
# include path, so code includes "platform/runtime/Runtime.h" and the like.
function(brazzly_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(brazzly_${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(brazzly_${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(brazzly_${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# brazzly_test(NAME name SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable, registered with ctest as one test.
# The test framework's headers and the standard library are most of a test
# file's build time, so every test reuses one precompiled header of them.
# Where a test's flags differ, the compiler quietly reads the headers instead.
set(BRAZZLY_PCH_FALSE_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)

function(brazzly_test_definitions target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    BRAZZLY_FONT_DIR="${BRAZZLY_FONT_DIR}"
    BRAZZLY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRAZZLY_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

function(brazzly_test_precompiled_header)
  if(TARGET brazzly_test_pch)
    return()
  endif()
  add_library(brazzly_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/TestPrecompiled.cpp)
  brazzly_test_definitions(brazzly_test_pch)
  target_link_libraries(brazzly_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(brazzly_test_pch PRIVATE ${BRAZZLY_PCH_FALSE_WARNINGS})
  target_precompile_headers(brazzly_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <vector>)
endfunction()

function(brazzly_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  brazzly_test_precompiled_header()
  add_executable(test_${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(test_${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  brazzly_test_definitions(test_${ARG_NAME})
  target_precompile_headers(test_${ARG_NAME} REUSE_FROM brazzly_test_pch)
  # Read through a precompiled header, the standard library's headers lose
  # their system-header standing, and g++ 12 then reports its known false
  # bounds warnings from inside std::string. Only those warnings are off.
  target_compile_options(test_${ARG_NAME} PRIVATE ${BRAZZLY_PCH_FALSE_WARNINGS})
  add_test(NAME ${ARG_NAME} COMMAND test_${ARG_NAME})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# brazzly_bench(NAME name SOURCES ... DEPS ...)
function(brazzly_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(bench_${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${ARG_NAME} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_${ARG_NAME} PRIVATE
    BRAZZLY_FONT_DIR="${BRAZZLY_FONT_DIR}"
    BRAZZLY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRAZZLY_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# brazzly_fuzz_target(NAME name SOURCES ... [DEPS ...])
# One program per outside input, around LLVMFuzzerTestOneInput. With
# BRAZZLY_FUZZ (scripts/fuzz, clang) it is a libFuzzer target fuzz_<name>;
# in the normal and sanitizer builds it replays its corpus,
# tests/fuzz/corpus/<name>, as the test fuzz_replay_<name>, so every case
# kept there is checked by every build.
function(brazzly_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${ARG_NAME})
  if(BRAZZLY_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(brazzly_fuzz_targets ${target})
  else()
    add_executable(${target} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplay.cpp)
    target_compile_options(${target} PRIVATE -idirafter ${BRAZZLY_FUZZER_INCLUDE_DIR})
    add_test(NAME fuzz_replay_${ARG_NAME}
             COMMAND ${target} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${ARG_NAME})
    set_tests_properties(fuzz_replay_${ARG_NAME} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()
