# The build step that writes the revision file (cmake -P): outside a git checkout it names
# "unknown", a text set by hand wins and is written as a C++ literal, and an unchanged text leaves
# the file alone (its time stays old), so an unchanged build compiles nothing again.
#   SCRIPT      cmake/WriteRevision.cmake
#   GIT         the git program, may be empty
#   WORK_DIR    an empty scratch folder of this test

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/copy")
set(output "${WORK_DIR}/SourceRevision.cpp")

function(write_revision revision)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DREVISION=${revision}" "-DSOURCE_DIR=${WORK_DIR}/copy"
                          "-DGIT=${GIT}" "-DOUTPUT=${output}" -P "${SCRIPT}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the revision script failed with ${status}")
  endif()
endfunction()

function(expect_literal literal)
  file(READ "${output}" text)
  string(FIND "${text}" "SourceRevision() { return \"${literal}\"; }" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected the literal \"${literal}\" in:\n${text}")
  endif()
endfunction()

# A source folder that is no checkout of its own, even inside one (the scratch folder may lie in
# a repository's build folder).
write_revision("")
expect_literal("unknown")

# Unchanged: not rewritten.
execute_process(COMMAND touch -d "2001-01-01 00:00:00" "${output}" COMMAND_ERROR_IS_FATAL ANY)
write_revision("")
file(TIMESTAMP "${output}" year "%Y")
if(NOT year STREQUAL "2001")
  message(FATAL_ERROR "an unchanged revision rewrote the file (its year is now ${year})")
endif()

# Set by hand: rewritten, quotes and backslashes escaped.
write_revision("v1.2 \"x\\y\"")
expect_literal("v1.2 \\\"x\\\\y\\\"")
file(TIMESTAMP "${output}" year "%Y")
if(year STREQUAL "2001")
  message(FATAL_ERROR "a changed revision left the file as it was")
endif()
