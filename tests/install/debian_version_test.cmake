# The version setting turned into a Debian package version: cmake -P debian_version_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/debian_version.cmake)

set(cases
  "unstable=0~unstable"
  "1.2.3=1.2.3"
  "v1.2.3=1.2.3"
  "1.2.3-4-gabc=1.2.3+4+gabc"
  "2026.12 beta=2026.12+beta"
  "dev_build=0~dev+build"
  "=0~")
set(failures 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "=" eq)
  string(SUBSTRING "${case}" 0 ${eq} given)
  math(EXPR rest "${eq} + 1")
  string(SUBSTRING "${case}" ${rest} -1 want)
  orvctl_debian_version("${given}" got)
  if(NOT got STREQUAL want)
    message(SEND_ERROR "\"${given}\" gave \"${got}\", want \"${want}\"")
    math(EXPR failures "${failures} + 1")
  endif()
  # Every result is one dpkg accepts as a version without a revision.
  if(NOT got MATCHES "^[0-9][A-Za-z0-9.+~]*$")
    message(SEND_ERROR "\"${got}\" is not a valid Debian version")
  endif()
endforeach()
