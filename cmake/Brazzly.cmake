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
function(brazzly_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(test_${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(test_${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${ARG_NAME} PRIVATE
    BRAZZLY_FONT_DIR="${BRAZZLY_FONT_DIR}"
    BRAZZLY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRAZZLY_BINARY_DIR="${PROJECT_BINARY_DIR}")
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
