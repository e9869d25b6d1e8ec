# Installs the manual pages (run by `cmake --install` and by cpack, through
# the install rules of the top CMakeLists.txt): each page with its FILES
# section naming the folder its documents went to, which is known only now
# (the prefix of the install, /usr for the Debian package), compressed by
# gzip -9n (no name and no time inside, so every build gives the same
# bytes). The pages' sources name the default folder, /usr/local/share/doc/prgpack.
# The tarball is unpacked under a prefix of its owner's choosing, so its
# pages name the folder relative to it, share/doc/prgpack.
#
# Set by the install rule: PRGPACK_PAGES_DIR (the pages with the build's
# version in their header, made from man/ by the top CMakeLists.txt),
# PRGPACK_STAGING_DIR (where the compressed pages are made), PRGPACK_GZIP,
# PRGPACK_MANDIR and PRGPACK_DOCDIR (relative to the prefix unless absolute).
set(source_docdir /usr/local/share/doc/prgpack)
if(IS_ABSOLUTE "${PRGPACK_DOCDIR}")
  set(docdir "${PRGPACK_DOCDIR}")
elseif("$ENV{DESTDIR}" STREQUAL "" AND CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  set(docdir "${PRGPACK_DOCDIR}")  # the tarball's staging folder: relative
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${PRGPACK_DOCDIR}")
endif()

file(MAKE_DIRECTORY "${PRGPACK_STAGING_DIR}")
set(pages "")
foreach(page prgpack.1 prgunpack.1)
  file(READ "${PRGPACK_PAGES_DIR}/${page}" text)
  string(FIND "${text}" "${source_docdir}/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "man/${page} no longer names ${source_docdir}/ in its FILES section")
  endif()
  string(REPLACE "${source_docdir}/" "${docdir}/" text "${text}")
  file(WRITE "${PRGPACK_STAGING_DIR}/${page}" "${text}")
  execute_process(COMMAND "${PRGPACK_GZIP}" -9nf "${PRGPACK_STAGING_DIR}/${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${PRGPACK_GZIP} could not compress ${PRGPACK_STAGING_DIR}/${page}")
  endif()
  list(APPEND pages "${PRGPACK_STAGING_DIR}/${page}.gz")
endforeach()
if(IS_ABSOLUTE "${PRGPACK_MANDIR}")
  set(mandir "${PRGPACK_MANDIR}/man1")
else()
  set(mandir "${CMAKE_INSTALL_PREFIX}/${PRGPACK_MANDIR}/man1")
endif()
file(INSTALL ${pages} DESTINATION "${mandir}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
