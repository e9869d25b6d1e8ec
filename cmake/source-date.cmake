# The source's date, in seconds since 1970 (UTC), for what the packages
# must date without making a date up: the changelog entry of a version in
# development and the entries of the Windows zip. It is SOURCE_DATE_EPOCH
# when that is set (the reproducible-builds convention), else the date of
# the commit the source tree is at, else (a tree without git, such as an
# unpacked tarball) the time NEWS.md was last changed. Tags play no part.
#   include(cmake/source-date.cmake); prgpack_source_date(variable)
function(prgpack_source_date out)
  if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only a repository whose top is this source tree: a tarball unpacked
    # inside another repository is not dated by that one's commits.
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --show-toplevel
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE top
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
    if(NOT failed AND NOT top STREQUAL "")
      file(REAL_PATH "${top}" top)
    endif()
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE date
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND date MATCHES "^[0-9]+$")
        set(${out} "${date}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  file(TIMESTAMP "${PROJECT_SOURCE_DIR}/NEWS.md" date "%s" UTC)
  set(${out} "${date}" PARENT_SCOPE)
endfunction()
