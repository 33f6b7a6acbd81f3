# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# The compile options of every build of Quindle's C++: the whole program
# (CMakeLists.txt) and the C interface built on its own (bindings/c, and
# the Python package's source distribution, which carries this file).
#
# Every published figure is fixed to the last bit by the order and width of
# its operations: no fused multiply-add, no reassociation.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic)
# 32-bit x86 compilers default to the x87 unit, which keeps intermediate
# results at 80 bits and so changes the last bits of the figures. SSE2
# rounds every operation to its own width, as on every other processor; the
# calculation refuses to compile without it.
# (Emscripten's toolchain calls its target x86 too, but WebAssembly has no x87.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT EMSCRIPTEN AND
   CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|x86_64|AMD64|amd64)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(QUINDLE_WERROR)
  add_compile_options(-Werror)
endif()
