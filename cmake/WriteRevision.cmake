# Writes OUTPUT, the source file of Veskor::SourceRevision(), at every build (cmake -P). The file
# is rewritten only when its text changes, so a build at an unchanged revision compiles nothing.
#
#   REVISION    the text set at configure time (TARNO_REVISION); when empty, the revision is
#               `git describe --always --dirty` of SOURCE_DIR, or "unknown" when SOURCE_DIR is
#               not the top of a git checkout (a copy without .git, or a folder inside another
#               repository) or git is missing (GIT empty)
#   SOURCE_DIR  the project's source folder
#   GIT         the git program, may be empty
#   OUTPUT      the file to write

set(revision "${REVISION}")
if(revision STREQUAL "")
  set(revision "unknown")
  if(GIT AND EXISTS "${GIT}")
    execute_process(COMMAND "${GIT}" rev-parse --show-toplevel
                    WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE top RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(status EQUAL 0 AND NOT top STREQUAL "")
      file(REAL_PATH "${top}" top)
    endif()
    if(status EQUAL 0 AND top STREQUAL source)
      execute_process(COMMAND "${GIT}" describe --always --dirty
                      WORKING_DIRECTORY "${SOURCE_DIR}"
                      OUTPUT_VARIABLE described RESULT_VARIABLE status
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(status EQUAL 0 AND NOT described STREQUAL "")
        set(revision "${described}")
      endif()
    endif()
  endif()
endif()

# A C++ string literal of the text: backslashes and quotes escaped, line breaks as \n.
string(REPLACE "\\" "\\\\" literal "${revision}")
string(REPLACE "\"" "\\\"" literal "${literal}")
string(REPLACE "\r" "\\r" literal "${literal}")
string(REPLACE "\n" "\\n" literal "${literal}")

set(text "// Written by cmake/WriteRevision.cmake at build time: the source revision of this build.
#include \"core/utility/CoreVersion.h\"

std::string Veskor::SourceRevision() { return \"${literal}\"; }
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
