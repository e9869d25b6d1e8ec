# Read by cpack once per generator: the Debian package installs below /usr,
# the tarball holds bin/, share/man/ and share/doc/ to unpack under any prefix.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
