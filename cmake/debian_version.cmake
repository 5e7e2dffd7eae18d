# orvctl_debian_version(TEXT OUT): the version setting TEXT as a Debian package version, which
# must start with a digit and may hold only letters, digits and ". + ~" (no revision is added, so
# no "-" either). A leading "v" before a digit is dropped ("v1.2" -> "1.2"), any other character
# becomes "+" ("1.2-3-gabc" -> "1.2+3+gabc"), and a text that still does not start with a digit
# gets "0~" in front ("unstable" -> "0~unstable"), which sorts before every release.
function(orvctl_debian_version text out)
  string(REGEX REPLACE "^[vV]([0-9])" "\\1" version "${text}")
  string(REGEX REPLACE "[^A-Za-z0-9.+~]" "+" version "${version}")
  if(NOT version MATCHES "^[0-9]")
    set(version "0~${version}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

# orvctl_debian_release_suffix(ID VERSION_ID OUT): the version suffix that tells apart the packages
# built on different Debian releases, from the ID and VERSION_ID of /etc/os-release: "~deb12" on
# Debian 12, "~deb13" on Debian 13, empty elsewhere (another distribution, or Debian testing, which
# has no VERSION_ID). A "~" part sorts before the plain version: 1.2~deb12 < 1.2~deb13 < 1.2.
function(orvctl_debian_release_suffix id version_id out)
  if(id STREQUAL "debian" AND version_id MATCHES "^[0-9]+$")
    set(${out} "~deb${version_id}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
