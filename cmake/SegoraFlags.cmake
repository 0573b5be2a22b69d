# SPDX-License-Identifier: MIT
# Compiler flags shared by every target of the project.

# Floating-point results must not depend on the compiler's contraction choices; on 32-bit x86
# the SSE unit gives float and double the same rounding as on x86-64.
add_compile_options(-ffp-contract=off)
# (WebAssembly, 32-bit too, has IEEE single and double arithmetic of its own.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86" AND NOT EMSCRIPTEN)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(SEGORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for the project's own targets (not for third-party code).
function(segora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(SEGORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The plug-in core runs inside a host process and must never throw across its boundary.
function(segora_no_exceptions target)
  target_compile_options(${target} PRIVATE -fno-exceptions)
endfunction()
