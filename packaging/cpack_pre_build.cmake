# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Run by CPack on the staged files of both packages before they are packed:
# strips each program as Debian's tools do, dropping the debug symbols and
# the compiler's .comment section, which the running program never reads.
# --remove-section takes exact names, so of the notes it drops only a plain
# .note section; .note.gnu.property (the control-flow protection marks the
# loader reads), .note.gnu.build-id and .note.ABI-tag stay.
# Each component is staged in a folder of its own, <component>/usr/bin/...
file(GLOB_RECURSE programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
if(NOT programs)
  message(FATAL_ERROR "no program staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_QUINDLE_STRIP} --remove-section=.comment
            --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
