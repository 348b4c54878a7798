# The layering check (scripts/check-deps, run by CTest) compares each target's direct
# dependencies with the targets that own the files its code includes. tarno_layer records the
# folders (DIRS) and single files (FILES, which win over a folder) a target owns; what it links
# is read from the target when the project is configured.
function(tarno_layer name)
  cmake_parse_arguments(ARG "" "" "DIRS;FILES" ${ARGN})
  set(rows "")
  foreach(dir ${ARG_DIRS})
    string(APPEND rows "${name}\tdir\t${dir}\n")
  endforeach()
  foreach(file ${ARG_FILES})
    get_filename_component(file ${file} ABSOLUTE)
    string(APPEND rows "${name}\tfile\t${file}\n")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY TARNO_LAYER_FILES "${rows}")
  set_property(GLOBAL APPEND PROPERTY TARNO_LAYER_TARGETS ${name})
endfunction()

# Writes the table scripts/check-deps reads: the files of every recorded target and its direct
# dependencies. Called once, after every target is defined.
function(tarno_write_layers path)
  get_property(rows GLOBAL PROPERTY TARNO_LAYER_FILES)
  get_property(targets GLOBAL PROPERTY TARNO_LAYER_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${target} LINK_LIBRARIES)
    endif()
    if(NOT deps)
      set(deps "")
    endif()
    string(APPEND rows "${target}\ttarget\t\n")
    foreach(dep ${deps})
      string(APPEND rows "${target}\tdep\t${dep}\n")
    endforeach()
  endforeach()
  file(WRITE ${path} "${rows}")
endfunction()

# One static library per source directory: every *.cpp in it, headers included from the repository root.
function(tarno_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  tarno_layer(${name} DIRS ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# What every program of the project starts with (core/startup): its standard descriptors open
# before anything else is opened.
function(tarno_program target)
  target_link_libraries(${target} PRIVATE vk_startup)
endfunction()

# One GoogleTest executable from every *.cpp of the calling test directory, with the shared test
# support (tests/support) linked in. Test code is compiled at TARNO_TEST_OPTIMIZATION: the code under
# test keeps the build's level, and the test bodies (expanded assertion macros) would otherwise take
# most of a build's time.
function(tarno_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tarno_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${TARNO_TEST_OPTIMIZATION})
  if(TARGET tarno_test_headers)
    target_precompile_headers(${name} REUSE_FROM tarno_test_headers)
  endif()
  # The test's folders as calls of tests/support/BuildPaths.h, not as text: an object that names
  # the checkout's folder would miss ccache in every clone elsewhere.
  file(RELATIVE_PATH data ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/data)
  target_compile_definitions(${name} PRIVATE
    "TARNO_TEST_DATA_DIR=Veskor::TestSupport::SourcePath(\"${data}\")"
    "TARNO_BIN_DIR=Veskor::TestSupport::BinDir()")
  # Listed once the directory is read, so that tarno_test_label, called after this, can pick tests.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tarno_discover_tests ${name})")
endfunction()

# Gives the tests of test executable TARGET whose names match the GoogleTest filter FILTER (a
# pattern such as "*Parallel*", or several joined by ':') the CTest label LABEL, and makes the
# custom target tests-LABEL build TARGET, so a build of tests-LABEL and `ctest -L LABEL` run
# exactly them (`make tsan` runs the label "threads" so). One label per executable.
function(tarno_test_label target label filter)
  get_target_property(taken ${target} TARNO_TEST_LABEL)
  if(taken)
    message(FATAL_ERROR "tarno_test_label: ${target} has the label ${taken} already")
  endif()
  set_target_properties(${target} PROPERTIES TARNO_TEST_LABEL ${label} TARNO_TEST_LABEL_FILTER "${filter}")
  if(NOT TARGET tests-${label})
    add_custom_target(tests-${label})
  endif()
  add_dependencies(tests-${label} ${target})
endfunction()

# Marks test executable TARGET as one whose tests only run programs (tarno, the evaluation
# programs) and judge what they leave behind: exit codes, error lines, files, signals, waits on the
# file system. Its tests get the CTest label "programs", but those tarno_test_label gave a label
# of its own (a test has one label). The AddressSanitizer build leaves the executable out, neither
# built nor listed: its tests run in every other build, and the code those programs run is tested
# in-process under the sanitizers by the other tests.
function(tarno_test_programs target)
  set_target_properties(${target} PROPERTIES TARNO_TEST_PROGRAMS ON)
  if(TARNO_SANITIZE)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# Has CTest start the tests of test executable TARGET before the others (CTest property COST) in a
# build without timings of an earlier run, such as CI's clean checkout: its long program-level
# tests then run beside the short ones instead of after them, one or two cores busy at the end.
function(tarno_test_first target)
  set_target_properties(${target} PROPERTIES TARNO_TEST_COST 100)
endfunction()

# The CTest tests of a tarno_test executable, one per GoogleTest test: those tarno_test_label
# picked with their label, the others with the label "programs" where tarno_test_programs marked
# the executable (none at all in the AddressSanitizer build then), else without.
function(tarno_discover_tests name)
  set(common DISCOVERY_TIMEOUT 60)
  set(properties TIMEOUT 300)
  get_target_property(cost ${name} TARNO_TEST_COST)
  if(cost)
    list(APPEND properties COST ${cost})
  endif()
  get_target_property(programs ${name} TARNO_TEST_PROGRAMS)
  if(programs)
    if(TARNO_SANITIZE)
      return()
    endif()
    set(others ${properties} LABELS programs)
  else()
    set(others ${properties})
  endif()
  get_target_property(label ${name} TARNO_TEST_LABEL)
  if(NOT label)
    gtest_discover_tests(${name} ${common} PROPERTIES ${others})
    return()
  endif()
  get_target_property(filter ${name} TARNO_TEST_LABEL_FILTER)
  gtest_discover_tests(${name} ${common} TEST_FILTER "${filter}" TEST_LIST ${name}_${label}_tests
                       PROPERTIES ${properties} LABELS ${label})
  if(NOT filter STREQUAL "*")
    gtest_discover_tests(${name} ${common} TEST_FILTER "-${filter}" PROPERTIES ${others})
  endif()
endfunction()

# Adds every immediate subdirectory that has a CMakeLists.txt, so areas can land one at a time.
function(tarno_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Precompiled headers: a target of its own, NAME, compiles HEADERS once per build with the options
# of the targets that are to reuse them (the compilers accept a precompiled header only under the
# options it was made with) and with the usage requirements of LIBRARIES. The headers are then
# part of every source of those targets, whether it includes them or not.
function(tarno_header_set name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES;OPTIONS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Carries the precompiled headers of ${name}.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# Has every library and program that tarno_layer recorded reuse the precompiled headers of
# tarno_header_set NAME. Called once, after every target is defined.
function(tarno_precompile_layers name)
  get_property(targets GLOBAL PROPERTY TARNO_LAYER_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_precompile_headers(${target} REUSE_FROM ${name})
    endif()
  endforeach()
endfunction()
