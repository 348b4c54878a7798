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
endfunction()

# Links the process-wide allocator into an executable. The sanitizers bring their own.
function(tarno_use_allocator target)
  if(NOT TARNO_SANITIZE)
    target_link_libraries(${target} PRIVATE mimalloc)
    # Keep the library even though nothing names it: linking it is what replaces malloc.
    target_link_options(${target} PRIVATE -Wl,--no-as-needed)
  endif()
endfunction()

# One GoogleTest executable from every *.cpp of the calling test directory, with the shared test
# support (tests/support) linked in.
function(tarno_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tarno_test_support GTest::gtest GTest::gmock GTest::gtest_main)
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
