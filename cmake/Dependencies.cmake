# Everything here comes from Debian packages (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTSLIB REQUIRED IMPORTED_TARGET htslib)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(pugixml REQUIRED)
# Debian's edlib config names a static archive the package does not ship; use the shared library.
find_library(EDLIB_LIBRARY NAMES edlib REQUIRED)
find_path(EDLIB_INCLUDE_DIR edlib.h REQUIRED)
add_library(edlib::edlib UNKNOWN IMPORTED)
set_target_properties(edlib::edlib PROPERTIES
  IMPORTED_LOCATION ${EDLIB_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${EDLIB_INCLUDE_DIR})
# ISA-L's igzip compresses the BGZF blocks tarno writes itself; Debian ships no CMake config.
find_library(ISAL_LIBRARY NAMES isal REQUIRED)
find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h REQUIRED)
add_library(isal::isal UNKNOWN IMPORTED)
set_target_properties(isal::isal PROPERTIES
  IMPORTED_LOCATION ${ISAL_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${ISAL_INCLUDE_DIR})
find_package(tsl-robin-map REQUIRED)
if(TARNO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TARNO_BENCH)
  find_package(benchmark REQUIRED)
endif()
