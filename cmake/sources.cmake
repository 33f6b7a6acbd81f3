# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Every library's files, named once, from the project's root. The CMake
# build, the C interface's own build (bindings/c) and the scripts that make
# the R and Python packages all take their files from here.
#
# Included, it sets QUINDLE_SOURCES_<library> (paths from the root) and
# QUINDLE_FILES_<library> (absolute paths). Run as a script, it prints the
# files of the libraries named, one a line:
#
#   cmake -DLIBRARIES="calc;run" -P cmake/sources.cmake

set(QUINDLE_LIBRARIES calc run form portable_math actors uncertainty sheets
    workbook records works tool tool_texts capi)

# The window's exact calculation.
set(QUINDLE_SOURCES_calc
    calc/calculation.cpp calc/calculation.h calc/divergence.cpp
    calc/divergence.h calc/fitting.cpp calc/fitting.h calc/number_text.cpp
    calc/number_text.h calc/read_count.cpp calc/read_count.h calc/text.h
    calc/transmission.cpp calc/transmission.h calc/types.h calc/units.cpp
    calc/units.h calc/utf8.cpp calc/utf8.h)
# A run turned into what is shown; rows of runs on many threads, and the
# pieces of a long one; the line of progress.
set(QUINDLE_SOURCES_run
    run/run.cpp run/run.h run/rows.cpp run/rows.h run/progress.cpp
    run/progress.h run/team.cpp run/team.h)
# The window as plain data.
set(QUINDLE_SOURCES_form form/form.cpp form/form.h)
# Figures beyond the window's.
set(QUINDLE_SOURCES_portable_math
    figures/portable_math.cpp figures/portable_math.h)
set(QUINDLE_SOURCES_actors figures/actors.cpp figures/actors.h)
set(QUINDLE_SOURCES_uncertainty
    figures/uncertainty.cpp figures/uncertainty.h figures/bootstrap.cpp
    figures/bootstrap.h figures/margins.h figures/uncertainty_columns.cpp
    figures/uncertainty_columns.h figures/actor_uncertainty.cpp
    figures/actor_uncertainty.h figures/compare.cpp figures/compare.h)
# Files of tables: delimiters, encodings, decimal commas, tables of more
# actors.
set(QUINDLE_SOURCES_sheets
    sheets/table_file.cpp sheets/table_file.h sheets/encoding.cpp
    sheets/encoding.h sheets/actor_file.cpp sheets/actor_file.h
    sheets/decimal_comma.cpp sheets/decimal_comma.h sheets/count_notes.cpp
    sheets/count_notes.h)
# The xlsx workbook, deflated by zlib where QUINDLE_WORKBOOK_ZLIB is
# defined, its parts stored otherwise.
set(QUINDLE_SOURCES_workbook
    workbook/workbook.cpp workbook/workbook.h workbook/zip.cpp workbook/zip.h)
# Papers: records counted into tables, with no library beyond the
# standard one; OpenAlex works, which need simdjson and zlib.
set(QUINDLE_SOURCES_records
    papers/records.cpp papers/records.h papers/paper_frame.cpp
    papers/paper_frame.h)
set(QUINDLE_SOURCES_works
    papers/openalex.cpp papers/openalex.h papers/openalex_table.cpp
    papers/openalex_table.h papers/json_stream.cpp papers/json_stream.h
    papers/id_set.h papers/id_map.h)
# The tool quindle-tables, main() included (left out with QUINDLE_NO_MAIN).
set(QUINDLE_SOURCES_tool
    tool/main.cpp tool/tool.cpp tool/tool.h tool/options.cpp tool/options.h
    tool/option_table.cpp tool/option_table.h tool/source.cpp tool/source.h
    tool/table_files.cpp tool/table_files.h tool/counting.cpp
    tool/counting.h tool/pipeline.cpp tool/pipeline.h
    tool/output.cpp tool/output.h tool/messages.cpp tool/messages.h
    tool/output_file.cpp tool/output_file.h tool/suggest.cpp tool/suggest.h
    tool/summary.cpp tool/summary.h)
# The program that makes the tool's manual page entries and shell
# completions from its table of options, at build time; it compiles
# tool/option_table.cpp as well.
set(QUINDLE_SOURCES_tool_texts tool/option_texts.cpp)
# The C interface under the packages.
set(QUINDLE_SOURCES_capi bindings/c/quindle.cpp bindings/c/quindle.h)

get_filename_component(quindle_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
foreach(library IN LISTS QUINDLE_LIBRARIES)
  list(TRANSFORM QUINDLE_SOURCES_${library} PREPEND "${quindle_root}/"
       OUTPUT_VARIABLE QUINDLE_FILES_${library})
endforeach()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.18)
  set(lines "")
  foreach(library IN LISTS LIBRARIES)
    if(NOT library IN_LIST QUINDLE_LIBRARIES)
      message(FATAL_ERROR "sources.cmake: no library '${library}' "
                          "(${QUINDLE_LIBRARIES})")
    endif()
    list(APPEND lines ${QUINDLE_SOURCES_${library}})
  endforeach()
  list(JOIN lines "\n" text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endif()
