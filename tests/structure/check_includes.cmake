# Fails when a quoted #include under src/ or web/ points anywhere but down
# the table of roles (docs/architecture.md):
#
#   folder    may include
#   cli       core, platform, common
#   lib       core, common
#   core      archive, tigl, engine, platform, common
#   archive   engine, tigl, common
#   tigl      common
#   engine    common
#   platform  common
#   common    (nothing)
#
# A source includes its own folder's headers as "folder/name.h" like any
# other. The page's module (web/module.cpp) includes the C library's header
# "prgpack.h" and nothing else.
#
#   cmake -DROOT=repository -P this
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=repository -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(allowed_cli core platform common)
set(allowed_lib core common)
set(allowed_core archive tigl engine platform common)
set(allowed_archive engine tigl common)
set(allowed_tigl common)
set(allowed_engine common)
set(allowed_platform common)
set(allowed_common "")
set(roles cli lib core archive tigl engine platform common)

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.c ${ROOT}/web/*.h
     ${ROOT}/web/*.cpp ${ROOT}/web/*.c)
set(faults "")
set(includes 0)
foreach(source IN LISTS sources)
  if(source MATCHES "/node_modules/")
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  if(source MATCHES "^src/([^/]+)/")
    set(role "${CMAKE_MATCH_1}")
    if(NOT role IN_LIST roles)
      list(APPEND faults "${source}: the folder src/${role} has no place in the table")
      continue()
    endif()
  else()
    set(role web)
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    math(EXPR includes "${includes} + 1")
    if(role STREQUAL "web")
      if(NOT included STREQUAL "prgpack.h")
        list(APPEND faults "${source}: includes \"${included}\", but the page's module includes only \"prgpack.h\"")
      endif()
      continue()
    endif()
    if(NOT included MATCHES "^([^/]+)/")
      list(APPEND faults "${source}: includes \"${included}\" without its folder")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(target STREQUAL role OR target IN_LIST allowed_${role})
      continue()
    endif()
    string(REPLACE ";" ", " may "${allowed_${role}}")
    if(may STREQUAL "")
      set(may "nothing")
    endif()
    list(APPEND faults "${source}: includes \"${included}\", but src/${role} may include only ${may}")
  endforeach()
endforeach()

if(includes EQUAL 0)
  message(FATAL_ERROR "no quoted #include found under ${ROOT}/src and ${ROOT}/web")
endif()
if(faults)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "includes against the table of roles:\n  ${text}")
endif()
message(STATUS "${includes} quoted includes, every one down the table")
