cmake_minimum_required(VERSION 3.25)
# Checks what the PE headers and resources of PROGRAMS say: subsystem and
# OS version 6.0, no time stamp (header and resource tables), no debug
# directory, and the resources: version information of VERSION (its
# numbers, its text, and a version in development such as 1.3.0~dev marked
# a pre-release) and the application manifest (asInvoker, Windows 7 to 11,
# long paths, UTF-8).
#   cmake -DOBJDUMP=... -DWINDRES=... -DVERSION=1.2.3 "-DPROGRAMS=a.exe;b.exe" -P pe_header.cmake
string(REGEX REPLACE "~.*$" "" numbers "${VERSION}")
string(REPLACE "." ", " version_commas "${numbers}")
if(numbers STREQUAL VERSION)
  set(file_flags "FILEFLAGS 0x0")
else()
  set(file_flags "FILEFLAGS 0x2")  # VS_FF_PRERELEASE
endif()
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME_WE)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${program}")
  endif()
  execute_process(COMMAND ${WINDRES} -i ${program} -O rc OUTPUT_VARIABLE resources RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${WINDRES} could not read the resources of ${program}")
  endif()
  set(expected_in_header
      "Time/Date\t\tThu Jan  1 00:00:00 1970"
      "MajorSubsystemVersion\t6" "MinorSubsystemVersion\t0"
      "MajorOSystemVersion\t6" "MinorOSystemVersion\t0"
      "Subsystem\t\t00000003\t(Windows CUI)"
      "Entry 6 0000000000000000 00000000 Debug Directory")
  set(expected_in_resources
      "FILEVERSION ${version_commas}, 0" "PRODUCTVERSION ${version_commas}, 0" "${file_flags}\n"
      "VALUE \"FileVersion\", \"${VERSION}\"" "VALUE \"ProductVersion\", \"${VERSION}\""
      "VALUE \"ProductName\", \"prgpack\"" "VALUE \"OriginalFilename\", \"${name}.exe\""
      "VALUE \"FileDescription\", \"" "MIT licence"
      "1 24 /* RT_MANIFEST */"
      "requestedExecutionLevel level=\"\"asInvoker\"\""
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}" "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}" "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
      "WindowsSettings\"\">true</longPathAware>" "WindowsSettings\"\">UTF-8</activeCodePage>")
  foreach(text IN LISTS expected_in_header)
    string(FIND "${dump}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}: the PE header lacks \"${text}\"")
    endif()
  endforeach()
  foreach(text IN LISTS expected_in_resources)
    string(FIND "${resources}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}: the resources lack \"${text}\"")
    endif()
  endforeach()
  # The resource tables carry a time field of their own.
  string(REGEX MATCHALL "Time: [0-9a-f]+" stamps "${dump}")
  if(NOT stamps)
    message(FATAL_ERROR "${program}: no resource tables found")
  endif()
  foreach(stamp IN LISTS stamps)
    if(NOT stamp STREQUAL "Time: 00000000")
      message(FATAL_ERROR "${program}: a resource table is stamped (${stamp})")
    endif()
  endforeach()
  message(STATUS "${program}: version ${VERSION}, manifest, subsystem 6.0, no time stamp")
endforeach()
