# Installs the Markdown documents into the Windows folder (the one the zip
# holds), run by the install rules of the top CMakeLists.txt after every
# other file of the folder: a link to a file of the folder stays; one to a
# file the folder holds under a ".txt" name ("LICENSE", installed as
# LICENSE.txt so that Windows opens it) is pointed at that; one to a file
# the folder lacks (the sources' other documents, the C library) becomes its
# text, and a picture its description, so that no link leads nowhere. Links
# to addresses and to headings are left as they are.
#
# Set by the install rule: PRGPACK_DOCUMENTS (SOURCE=DESTINATION pairs, the
# destination relative to the folder), PRGPACK_STAGING_DIR.

# A semicolon is CMake's list separator: it stands in for itself as a
# control character while the text is taken apart.
string(ASCII 1 semicolon)
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# The documents are there too, each as soon as it is installed.
set(documents "")
foreach(pair IN LISTS PRGPACK_DOCUMENTS)
  string(REGEX REPLACE "^[^=]*=" "" destination "${pair}")
  get_filename_component(document "${folder}/${destination}" ABSOLUTE)
  list(APPEND documents "${document}")
endforeach()

foreach(pair IN LISTS PRGPACK_DOCUMENTS)
  string(REGEX REPLACE "=.*$" "" source "${pair}")
  string(REGEX REPLACE "^[^=]*=" "" destination "${pair}")
  get_filename_component(destination_dir "${destination}" DIRECTORY)
  file(READ "${source}" text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX MATCHALL "!?\\[[^]\n]*\\]\\([^)\n]*\\)" links "${text}")
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    string(REGEX MATCH "^(!?)\\[([^]\n]*)\\]\\(([^)\n]*)\\)$" parts "${link}")
    set(picture "${CMAKE_MATCH_1}")
    set(words "${CMAKE_MATCH_2}")
    set(target "${CMAKE_MATCH_3}")
    if(target MATCHES "^[a-z]+:" OR target MATCHES "^#" OR target STREQUAL "")
      continue()
    endif()
    string(FIND "${target}" "#" hash)
    if(hash EQUAL -1)
      set(path "${target}")
      set(anchor "")
    else()
      string(SUBSTRING "${target}" 0 ${hash} path)
      string(SUBSTRING "${target}" ${hash} -1 anchor)
    endif()
    if(destination_dir STREQUAL "")
      set(from "${folder}")
    else()
      set(from "${folder}/${destination_dir}")
    endif()
    get_filename_component(full "${from}/${path}" ABSOLUTE)
    list(FIND documents "${full}" document)
    if(EXISTS "${full}" OR document GREATER -1)
      continue()
    elseif(EXISTS "${from}/${path}.txt" AND NOT IS_DIRECTORY "${from}/${path}.txt")
      string(REPLACE "${link}" "${picture}[${words}](${path}.txt${anchor})" text "${text}")
    else()
      string(REPLACE "${link}" "${words}" text "${text}")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" text "${text}")
  set(staged "${PRGPACK_STAGING_DIR}/${destination}")
  file(WRITE "${staged}" "${text}")
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination_dir}")
endforeach()
