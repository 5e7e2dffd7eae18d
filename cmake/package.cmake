# The Debian package, built by `scripts/dev package` (cpack in the build folder) from the install
# rules: build/orvctl_<version><suffix>_amd64.deb, its dependencies derived from the linked
# libraries.
include(${CMAKE_CURRENT_LIST_DIR}/debian_version.cmake)
orvctl_debian_version("${ORVCTL_VERSION}" ORVCTL_DEBIAN_VERSION)
# The packages of different Debian releases differ in their Depends; the suffix keeps their names
# apart (build/orvctl_<version>~deb12_amd64.deb beside ~deb13).
cmake_host_system_information(RESULT os_id QUERY DISTRIB_ID)
cmake_host_system_information(RESULT os_version_id QUERY DISTRIB_VERSION_ID)
orvctl_debian_release_suffix("${os_id}" "${os_version_id}" release_suffix)
set(ORVCTL_PACKAGE_SUFFIX "${release_suffix}" CACHE STRING
    "Suffix of the Debian package's version naming the release it is built for")
if(NOT ORVCTL_PACKAGE_SUFFIX MATCHES "^[A-Za-z0-9.+~]*$")
  message(FATAL_ERROR "ORVCTL_PACKAGE_SUFFIX \"${ORVCTL_PACKAGE_SUFFIX}\" may hold only letters, digits and \". + ~\"")
endif()
set(ORVCTL_PACKAGE_VERSION "${ORVCTL_DEBIAN_VERSION}${ORVCTL_PACKAGE_SUFFIX}")

set(ORVCTL_PACKAGE_MAINTAINER "Orvane <packages@orvane.io>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvctl)
set(CPACK_PACKAGE_VERSION ${ORVCTL_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client of the Orvane firmware CI service")
set(CPACK_PACKAGE_DESCRIPTION
    "orvctl runs inside a git working copy of firmware sources. It logs in to Orvane, a hosted
continuous-integration service that runs firmware tests on devices in a lab; creates and
validates the .orvane workspace of test descriptions; registers the repository as a project;
synchronizes the workspace for the commit at HEAD; requests jobs with firmware binaries; and
manages stored file sets and workflow secrets.
.
The package carries the man page, completion for bash, zsh and fish, and the JSON schemas of
the workspace documents for editors.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVCTL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVCTL_DOCS_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
