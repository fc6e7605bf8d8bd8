# Helpers that keep every module's CMakeLists.txt to a few lines.

# Adds every immediate child folder of DIR that holds a CMakeLists.txt, so a
# new module joins the build by existing.
function(odp_add_child_dirs dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Every target defined under `dir`, recursively.
function(odp_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    odp_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Precompiled headers. Nearly every file parses the JSON library, the logger
# and the same standard headers (and every suite GoogleTest and GoogleMock);
# they are compiled once per kind of target and reused by all targets of that
# kind, whose flags match. ODP_PCH=OFF turns this off (clang's fuzz build).
option(ODP_PCH "Reuse precompiled common headers across targets" ON)
set(ODP_COMMON_HEADERS
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
    <optional> <string> <string_view> <unordered_map> <utility> <vector>
    <nlohmann/json.hpp> <fmt/printf.h> <spdlog/spdlog.h>)

# The test code itself is light: compiled with -O1 (beside the -O2 of the
# modules it tests) it builds in far less time and runs as fast.
set(ODP_TEST_OPTIMISATION $<$<CONFIG:RelWithDebInfo>:-O1>)

# odp_pch_target(<name> OPTIONS ... DEPS ... HEADERS ...): the target whose
# precompiled header the others reuse.
function(odp_pch_target name)
  cmake_parse_arguments(ARG "" "" "OPTIONS;DEPS;HEADERS" ${ARGN})
  set(anchor ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Compiles the precompiled header only.\n")
  add_library(${name} OBJECT ${anchor})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

if(ODP_PCH)
  odp_pch_target(odp_module_pch
    OPTIONS -Wall -Wextra -Wpedantic
    DEPS nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog
    HEADERS ${ODP_COMMON_HEADERS})
  if(ODP_BUILD_TESTS)
    odp_pch_target(odp_test_pch
      OPTIONS -Wall -Wextra ${ODP_TEST_OPTIMISATION}
      DEPS nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog GTest::gtest GTest::gmock
      HEADERS ${ODP_COMMON_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endif()

# Compiles `target` as a suite's code: light optimisation and the suites'
# precompiled headers.
function(odp_test_code target)
  target_compile_options(${target} PRIVATE ${ODP_TEST_OPTIMISATION})
  if(ODP_PCH)
    target_precompile_headers(${target} REUSE_FROM odp_test_pch)
  endif()
endfunction()

# odp_module(<name> SOURCES ... [DEPS ...]): one static library per module.
# Every module sees src/ as its include root and links core underneath.
function(odp_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(STATUS "module ${name} has no sources yet; left out")
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic)
  if(ODP_PCH)
    target_precompile_headers(${name} REUSE_FROM odp_module_pch)
  endif()
  if(NOT name STREQUAL "core")
    target_link_libraries(${name} PUBLIC core)
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# odp_test(<name> SOURCES ... [DEPS ...]): one GoogleTest executable per module.
function(odp_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(STATUS "test ${name} has no sources yet; left out")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  odp_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()
