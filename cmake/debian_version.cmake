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
