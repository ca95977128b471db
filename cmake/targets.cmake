# SPDX-License-Identifier: ISC
# The machines utter is released for, a row each: the name that uname -m
# prints there, which names the tarball; the triplet of Debian's cross
# compiler; the directory of Debian's musl; qemu's name for the machine;
# and its architecture in Debian and in RPM packages.
set(UTTER_TARGETS
  "x86_64  x86_64-linux-gnu      x86_64-linux-musl      x86_64  amd64   x86_64"
  "aarch64 aarch64-linux-gnu     aarch64-linux-musl     aarch64 arm64   aarch64"
  "armv7l  arm-linux-gnueabihf   arm-linux-musleabihf   arm     armhf   armv7hl"
  "i686    i686-linux-gnu        i386-linux-musl        i386    i386    i686"
  "ppc64le powerpc64le-linux-gnu powerpc64le-linux-musl ppc64le ppc64el ppc64le"
  "s390x   s390x-linux-gnu       s390x-linux-musl       s390x   s390x   s390x")

# Sets UTTER_GNU_TRIPLET, UTTER_MUSL_TRIPLET, UTTER_QEMU, UTTER_DEBIAN_ARCH
# and UTTER_RPM_ARCH for the machine that uname -m calls so, or leaves them
# unset for a machine without a row.
function(utter_target machine)
  foreach(row IN LISTS UTTER_TARGETS)
    string(REGEX REPLACE " +" ";" fields "${row}")
    list(POP_FRONT fields name)
    if(name STREQUAL machine)
      foreach(field GNU_TRIPLET MUSL_TRIPLET QEMU DEBIAN_ARCH RPM_ARCH)
        list(POP_FRONT fields value)
        set(UTTER_${field} ${value} PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
endfunction()
