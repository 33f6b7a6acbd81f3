# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Sets QUINDLE_RELEASE_DATE (YYYY-MM-DD, UTC) for the AppStream release and
# the manual page. It comes from SOURCE_DATE_EPOCH, or, when that is unset,
# from the time of the last commit, so that two builds of one commit carry
# the same date whenever and wherever they are made.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE quindle_commit_time
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE quindle_git_failed
      ERROR_QUIET)
    if(NOT quindle_git_failed AND quindle_commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${quindle_commit_time})
    endif()
  endif()
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH; without it (a tarball with no
# history) the date is today's.
string(TIMESTAMP QUINDLE_RELEASE_DATE "%Y-%m-%d" UTC)
