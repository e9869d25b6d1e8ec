# Fails when a face names a layer below the core. The C library (src/lib)
# and the page's module (web/module.cpp) go through the core alone; the two
# programs (src/cli) through the core and the platform layer they print and
# write with. The core re-exports the few types they need (core::ProgressFn,
# core::FileIdentity, core::ArchiveProgram, ...). Includes are checked by
# check_includes.cmake; this checks the names the code writes: qualified
# names (engine::x, prgpack::tigl::x), using-directives and namespace
# aliases, comments left out.
#
#   cmake -DROOT=repository -P this
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=repository -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# The namespaces below the core, and which of them each face may name.
set(below_core engine archive tigl platform)
set(may_name_cli platform)
set(may_name_lib "")
set(may_name_web "")

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/cli/*.h ${ROOT}/src/cli/*.cpp ${ROOT}/src/lib/*.h
     ${ROOT}/src/lib/*.cpp ${ROOT}/web/*.h ${ROOT}/web/*.cpp)
set(faults "")
set(looked 0)
foreach(source IN LISTS sources)
  if(source MATCHES "/node_modules/")
    continue()
  endif()
  if(source MATCHES "^src/cli/")
    set(face cli)
  elseif(source MATCHES "^src/lib/")
    set(face lib)
  else()
    set(face web)
  endif()
  math(EXPR looked "${looked} + 1")
  file(STRINGS ${ROOT}/${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments and string literals say nothing about what the code uses.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${code}")
    foreach(layer IN LISTS below_core)
      if(layer IN_LIST may_name_${face})
        continue()
      endif()
      if(code MATCHES "(^|[^A-Za-z0-9_])${layer}[ \t]*::" OR
         code MATCHES "using[ \t]+namespace[ \t]+(prgpack[ \t]*::[ \t]*)?${layer}([^A-Za-z0-9_]|$)" OR
         code MATCHES "namespace[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*(::)?[ \t]*(prgpack[ \t]*::[ \t]*)?${layer}([^A-Za-z0-9_]|$)")
        string(STRIP "${line}" shown)
        string(REPLACE ";" "" shown "${shown}")
        list(APPEND faults "${source}:${number}: names ${layer}:: (${shown})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(looked EQUAL 0)
  message(FATAL_ERROR "no source of a face found under ${ROOT}/src/cli, ${ROOT}/src/lib and ${ROOT}/web")
endif()
if(faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "faces naming a layer below the core:\n  ${text}")
endif()
message(STATUS "${looked} sources of the faces, none naming a layer below the core")
