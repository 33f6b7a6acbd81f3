# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Run by CPack on the staged files before they are packed: strips the
# program as Debian's tools do, dropping the debug symbols and the
# compiler's .comment and .note sections, which the running program never
# reads.
file(GLOB_RECURSE programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
if(NOT programs)
  message(FATAL_ERROR "no program staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_QUINDLE_STRIP} --remove-section=.comment
            --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
