# The version setting turned into a Debian package version, and the suffix naming the release:
# cmake -P debian_version_test.cmake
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

# ID and VERSION_ID of /etc/os-release, and the suffix they give.
set(suffix_cases
  "debian|12|~deb12"
  "debian|13|~deb13"
  "debian||"
  "debian|13.1|"
  "ubuntu|24.04|"
  "|12|")
foreach(case IN LISTS suffix_cases)
  string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" matched "${case}")
  set(id "${CMAKE_MATCH_1}")
  set(version_id "${CMAKE_MATCH_2}")
  set(want "${CMAKE_MATCH_3}")
  orvctl_debian_release_suffix("${id}" "${version_id}" got)
  if(NOT got STREQUAL want)
    message(SEND_ERROR "ID \"${id}\" VERSION_ID \"${version_id}\" gave \"${got}\", want \"${want}\"")
  endif()
endforeach()
