# Small helpers shared by every folder of the build.

# Adds every direct sub-folder of DIR that has a CMakeLists.txt (sorted, so the order is stable).
function(kesto_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Adds every folder below DIR (at any depth) that has a CMakeLists.txt; tests/support is added apart.
# Further arguments (EXCLUDE_FROM_ALL) go to each add_subdirectory.
function(kesto_add_subdirs_recursive dir)
  file(GLOB_RECURSE lists LIST_DIRECTORIES false ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    if(NOT sub STREQUAL "${CMAKE_SOURCE_DIR}/tests/support")
      add_subdirectory(${sub} ${ARGN})
    endif()
  endforeach()
endfunction()

# One static library from every .cpp/.cc below the calling folder.
#   kesto_library(kesto_foundation LIBS Boost::thread ...)
function(kesto_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
endfunction()

# A GoogleTest executable registered with ctest under a label (unit, peer, gui, web); tests that
# name the same RESOURCE_LOCK never run at the same time.
#   kesto_add_gtest(json_tests LABEL unit SOURCES a_test.cpp LIBS kesto_foundation)
function(kesto_add_gtest name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${KESTO_SANITIZER_TIMEOUT_FACTOR}")
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kesto_test_support GTest::gmock GTest::gtest_main)
  add_dependencies(${name} kesto_stage)
  # ctest's discovery splits a list-valued ENVIRONMENT into separate properties, so the test's own
  # variables are compiled into it instead and set before main() (cmake/kesto_test_environment.cpp).
  # They go into a small source of the program's own, so that its other sources are compiled alike
  # wherever they are used.
  set(environment "KESTO_TEST_PROGRAM_DIR=${KESTO_PROGRAM_DIR}" ${ARG_ENVIRONMENT})
  string(REPLACE ";" "\\n" environment "${environment}")
  string(REPLACE "\"" "\\\"" environment "${environment}")
  set(environment_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp)
  file(CONFIGURE OUTPUT ${environment_source} CONTENT
       "#define KESTO_TEST_ENVIRONMENT \"${environment}\"\n#include \"${CMAKE_SOURCE_DIR}/cmake/kesto_test_environment.cpp\"\n" @ONLY)
  target_sources(${name} PRIVATE ${environment_source})
  set_source_files_properties(${environment_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${lock})
endfunction()

# A benchmark program; never registered with ctest. scripts/bench.sh runs every one. Each links
# the comparison harness (bench/harness).
function(kesto_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kesto_bench_harness)
  add_dependencies(${name} kesto_stage)
  add_dependencies(kesto_benchmarks ${name})
endfunction()

# Notes files (relative to the program folder) that the build puts there, for the list of
# staged files written at the end of the configuration.
function(kesto_note_staged)
  set_property(GLOBAL APPEND PROPERTY KESTO_STAGED_FILES ${ARGN})
endfunction()

# Copies resources/ into the program folder on every build (only what changed).
function(kesto_stage_resources)
  file(GLOB_RECURSE resources RELATIVE ${CMAKE_SOURCE_DIR}/resources LIST_DIRECTORIES false CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/resources/*)
  kesto_note_staged(${resources})
  add_custom_target(kesto_stage ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTO_PROGRAM_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources ${KESTO_PROGRAM_DIR}
    COMMENT "Staging the program folder")
endfunction()
