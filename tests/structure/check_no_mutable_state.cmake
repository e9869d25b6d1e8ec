# Fails when a static library defines writable data: a variable at namespace
# scope, a static member or a function-local static that is not a constant
# (and the guard variable of a static that is initialised at run time).
#
#   cmake -DNM=nm -DLIBRARY=lib.a [-DEXPECT=name,...] -P this
#
# A symbol counts as writable when nm places it in .data, .bss, .tdata or
# .tbss (or as a common symbol); .rodata and .data.rel.ro hold constants
# (the latter tables of pointers, fixed once the loader has relocated them).
# Not counted: the DW.ref.* slots the compiler adds for exception handling,
# and the sanitizers' bookkeeping (__odr_asan.* beside each instrumented
# global, which is counted itself).
# With EXPECT the check passes when the writable symbols are exactly those
# (demangled) names: the check's own test, on a library that has them.
if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "usage: cmake -DNM=nm -DLIBRARY=lib.a [-DEXPECT=name,...] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

execute_process(
  COMMAND ${NM} -C --defined-only --format=sysv ${LIBRARY}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
set(symbols 0)
foreach(line IN LISTS lines)
  # name|value|class|type|size|line|section
  if(NOT line MATCHES "^([^|]*)\\|[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\|[ ]*([^ |]*)[ ]*$")
    continue()
  endif()
  string(STRIP "${CMAKE_MATCH_1}" name)
  set(section "${CMAKE_MATCH_2}")
  if(name STREQUAL "" OR name STREQUAL "Name")
    continue()
  endif()
  math(EXPR symbols "${symbols} + 1")
  if(section MATCHES "^\\.data\\.rel\\.ro" OR NOT section MATCHES "^(\\.data|\\.bss|\\.tdata|\\.tbss|\\*COM\\*)")
    continue()
  endif()
  if(name MATCHES "^(DW\\.ref\\.|__odr_asan|_?__asan_|__sancov_|__tsan_)")
    continue()
  endif()
  list(APPEND found "${name}")
endforeach()

if(symbols EQUAL 0)
  message(FATAL_ERROR "${NM} listed no symbol of ${LIBRARY}")
endif()
list(REMOVE_DUPLICATES found)
list(SORT found)
if(DEFINED EXPECT)
  string(REPLACE "," ";" expected "${EXPECT}")
  list(SORT expected)
  if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " found_text "${found}")
    string(REPLACE ";" "\n  " expected_text "${expected}")
    message(FATAL_ERROR "writable symbols found:\n  ${found_text}\nexpected:\n  ${expected_text}")
  endif()
  message(STATUS "exactly the expected writable symbols")
elseif(found)
  string(REPLACE ";" "\n  " found_text "${found}")
  message(FATAL_ERROR "${LIBRARY} defines writable data:\n  ${found_text}")
else()
  message(STATUS "no writable data in ${LIBRARY} (${symbols} symbols)")
endif()
