# The shared library's exports: every function of the header (HEADER) and
# nothing else, each with the version node EXPORTS (the version script) gives
# it, as both `nm -D` and `objdump -T` show them; 1.1's node holds exactly
# 1.1's functions, which must never move.
#   cmake -DLIBRARY=libprgpack.so -DNM=nm -DOBJDUMP=objdump -DHEADER=prgpack.h -DEXPORTS=exports.map -P this
cmake_policy(VERSION 3.25)
set(PRGPACK_1_1_FUNCTIONS
  prgpack_archive_checked prgpack_archive_comment prgpack_archive_comment_stored prgpack_archive_count
  prgpack_archive_file_name prgpack_archive_free prgpack_archive_listing prgpack_archive_load
  prgpack_archive_message prgpack_archive_name prgpack_archive_name_fix prgpack_archive_new
  prgpack_archive_program_file prgpack_archive_size prgpack_archive_test_report prgpack_free
  prgpack_packer_add_file prgpack_packer_add_program prgpack_packer_comment prgpack_packer_count
  prgpack_packer_free prgpack_packer_message prgpack_packer_name prgpack_packer_new prgpack_packer_pack
  prgpack_packer_packed_size prgpack_packer_position prgpack_packer_remove prgpack_packer_set_comments
  prgpack_packer_set_dense prgpack_packer_set_progress prgpack_packer_set_time prgpack_packer_size
  prgpack_packer_statistics prgpack_status_text prgpack_version)
set(PRGPACK_1_2_FUNCTIONS
  prgpack_archive_program_data prgpack_packer_cancel prgpack_packer_failed_index prgpack_packer_set_threads)
set(PRGPACK_NODES PRGPACK_1.1 PRGPACK_1.2 PRGPACK_1.3)

# The node of every function in the version script: node_<function>.
file(READ ${EXPORTS} map)
string(REGEX REPLACE "/\\*([^*]|\\*[^/])*\\*/" "" map "${map}")
string(REPLACE ";" " " map "${map}")  # a CMake list would split there
string(REGEX MATCHALL "[A-Z0-9_.]+[ \t\n]*{[^}]*}" nodes "${map}")
set(mapped)
set(nodes_seen)
foreach(node IN LISTS nodes)
  string(REGEX MATCH "^[A-Z0-9_.]+" node_name "${node}")
  list(APPEND nodes_seen ${node_name})
  string(REGEX MATCHALL "prgpack_[a-z_0-9]+" functions "${node}")
  foreach(function IN LISTS functions)
    if(DEFINED node_${function})
      message(SEND_ERROR "${function} stands in two nodes of ${EXPORTS}")
    endif()
    set(node_${function} ${node_name})
    list(APPEND mapped ${function})
  endforeach()
endforeach()
if(NOT nodes_seen STREQUAL "${PRGPACK_NODES}")
  message(SEND_ERROR "the version script's nodes are `${nodes_seen}', not `${PRGPACK_NODES}'")
endif()
# The functions of a released node never move, and no other joins them.
foreach(release 1_1 1_2)
  string(REPLACE "_" "." dotted ${release})
  foreach(function IN LISTS PRGPACK_${release}_FUNCTIONS)
    if(NOT "${node_${function}}" STREQUAL "PRGPACK_${dotted}")
      message(SEND_ERROR "${dotted}'s ${function} is in node `${node_${function}}', not PRGPACK_${dotted}")
    endif()
  endforeach()
  foreach(function IN LISTS mapped)
    if(node_${function} STREQUAL "PRGPACK_${dotted}" AND NOT function IN_LIST PRGPACK_${release}_FUNCTIONS)
      message(SEND_ERROR "${function} is not one of ${dotted}'s functions but stands in PRGPACK_${dotted}")
    endif()
  endforeach()
endforeach()

# The header's functions are the version script's.
file(READ ${HEADER} header)
string(REGEX MATCHALL "PRGPACK_API[^(;]*[ *]prgpack_[a-z_0-9]+\\(" declarations "${header}")
set(declared)
foreach(declaration IN LISTS declarations)
  string(REGEX MATCH "prgpack_[a-z_0-9]+\\($" function "${declaration}")
  string(REPLACE "(" "" function "${function}")
  list(APPEND declared ${function})
endforeach()
list(SORT declared)
list(SORT mapped)
if(NOT declared STREQUAL mapped)
  message(SEND_ERROR "the header declares `${declared}'\nthe version script exports `${mapped}'")
endif()

# nm -D: the defined dynamic symbols are the nodes (which llvm-nm shows as
# NODE@@NODE) and the functions, each at its node as the default version (@@).
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(name MATCHES "^(PRGPACK_[0-9.]+)@@(PRGPACK_[0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
    set(name ${CMAKE_MATCH_1})  # llvm-nm's form of a node
  endif()
  if(name MATCHES "^(prgpack_[a-z_0-9]+)@@(.+)$")
    set(function ${CMAKE_MATCH_1})
    set(version ${CMAKE_MATCH_2})
    list(APPEND exported ${function})
    if(NOT version STREQUAL "${node_${function}}")
      message(SEND_ERROR "nm: ${function} has version `${version}', the version script gives `${node_${function}}'")
    endif()
  elseif(NOT name IN_LIST nodes_seen)
    message(SEND_ERROR "nm: exported symbol outside the C interface or without its version: ${name}")
  endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL mapped)
  message(SEND_ERROR "nm: ${LIBRARY} exports `${exported}'\nthe version script names `${mapped}'")
endif()

# objdump -T: the same versions in its version column.
execute_process(COMMAND ${OBJDUMP} -T ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" rows "${table}")
set(dumped 0)
foreach(row IN LISTS rows)
  if(row MATCHES "\\*UND\\*" OR NOT row MATCHES "^[0-9a-f]+ ")
    continue()
  endif()
  if(row MATCHES "[ \t]([^ \t]+)[ \t]+(prgpack_[a-z_0-9]+)$")
    math(EXPR dumped "${dumped} + 1")
    if(NOT CMAKE_MATCH_1 STREQUAL "${node_${CMAKE_MATCH_2}}")
      message(SEND_ERROR "objdump: ${CMAKE_MATCH_2} has version `${CMAKE_MATCH_1}'")
    endif()
  elseif(NOT row MATCHES "[ \t](PRGPACK_1\\.[0-9]+)[ \t]+PRGPACK_1\\.[0-9]+$")
    message(SEND_ERROR "objdump: exported symbol outside the C interface: ${row}")
  endif()
endforeach()
list(LENGTH mapped functions)
if(NOT dumped EQUAL functions)
  message(SEND_ERROR "objdump shows ${dumped} prgpack_ functions, the version script ${functions}")
endif()
message(STATUS "${functions} prgpack_ functions exported, each in its node; nothing else")
