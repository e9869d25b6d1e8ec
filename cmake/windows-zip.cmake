# Run by cpack after it has made the Windows zip (CPACK_POST_BUILD_SCRIPTS,
# set by the top CMakeLists.txt): the zip is written again, from the same
# staged folder, by cmake/windows-zip.py, which leaves out all that differs
# from one build or machine to the next (the order of the entries, their
# times, owners and modes): two builds of the same sources give the same
# zip. Its entries are dated by SOURCE_DATE_EPOCH when it is set now, else
# by the source's date the build was configured with (cmake/source-date.cmake:
# SOURCE_DATE_EPOCH then, or the commit's date).
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(date "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(date "${CPACK_PRGPACK_SOURCE_DATE}")
endif()
find_program(python NAMES python3 python REQUIRED)
get_filename_component(staging "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND "${python}" "${CMAKE_CURRENT_LIST_DIR}/windows-zip.py" "${staging}" "${top}" "${zip}" "${date}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/windows-zip.py could not write ${zip}")
  endif()
endforeach()
