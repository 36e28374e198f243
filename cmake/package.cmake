# The Debian package of the installed tree: `cpack -G DEB` in the build folder
# makes trevalo_<version>_<arch>.deb, installed under /usr.
set(CPACK_PACKAGE_NAME trevalo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trevalo developers")
set(CPACK_PACKAGE_CONTACT "Trevalo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-text search of your documents, and directory tools")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trevalo developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries' packages come from dpkg-shlibdeps, which must also see our
# own libraries; the file agent runs these programs to read PDF and office
# documents.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/${TREVALO_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "poppler-utils, unzip")
include(CPack)
