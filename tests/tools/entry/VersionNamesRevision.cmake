# The version block names the revision the program was built from (cmake -P): the text set with
# TARNO_REVISION when there is one (EXPECTED), else what git describes the checkout as now, or
# "unknown" outside a checkout. A build older than the checkout fails here, as it should.
#   TARNO       the program
#   EXPECTED    the configured revision, may be empty
#   SOURCE_DIR  the project's source folder
#   GIT         the git program, may be empty

set(expected "${EXPECTED}")
if(expected STREQUAL "")
  set(expected "unknown")
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${source}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND NOT top STREQUAL "")
      file(REAL_PATH "${top}" top)
      if(top STREQUAL source)
        execute_process(COMMAND "${GIT}" -C "${source}" describe --always --dirty
                        OUTPUT_VARIABLE expected OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endif()
  endif()
endif()

foreach(arguments "--version" "split;--version" "undo;--version")
  execute_process(COMMAND "${TARNO}" ${arguments} OUTPUT_VARIABLE block RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarno ${arguments} exited with ${status}")
  endif()
  foreach(line "  tarno    : 0.1.0 (commit ${expected})\n" "  vkbam    : 2.1.0 (commit ${expected})\n"
               "  vkcore   : 2.0.0 (commit ${expected})\n")
    string(FIND "${block}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "tarno ${arguments} does not print the line\n${line}but:\n${block}")
    endif()
  endforeach()
endforeach()
