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

# Links the process-wide allocator into an executable. The sanitizers bring their own.
function(tarno_use_allocator target)
  if(NOT TARNO_SANITIZE AND NOT TARNO_TSAN)
    target_link_libraries(${target} PRIVATE mimalloc)
    # Keep the library even though nothing names it: linking it is what replaces malloc.
    target_link_options(${target} PRIVATE -Wl,--no-as-needed)
  endif()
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
  target_compile_definitions(${name} PRIVATE
    TARNO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TARNO_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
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
