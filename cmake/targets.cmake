# SPDX-License-Identifier: ISC
# The machines utter is built for, a row each: the name that uname -m
# prints there, which names the tarball; the triplet of Debian's cross
# compiler; the directory of Debian's musl; qemu's name for the machine;
# its architectures in Debian, the first the one its compiler builds for
# and any after it given the same package; and its architecture in RPM
# packages. Every row but armv7l is released. 32-bit ARM is released as
# Debian armel's ARMv5TE code, which every 32-bit ARM Linux from then on
# runs, whatever its float convention, since utter uses no floats and calls
# no library: uname -m there prints armv5tel to armv8l, and all take arm.
# Its RPM is armv6hl, which rpm installs on armv6hl and armv7hl systems.
# armv7l is what a compiler for Debian armhf builds, ARMv7 only.
set(UTTER_TARGETS
  "x86_64  x86_64-linux-gnu      x86_64-linux-musl      x86_64  amd64       x86_64"
  "aarch64 aarch64-linux-gnu     aarch64-linux-musl     aarch64 arm64       aarch64"
  "arm     arm-linux-gnueabi     arm-linux-musleabi     arm     armel,armhf armv6hl"
  "armv7l  arm-linux-gnueabihf   arm-linux-musleabihf   arm     armhf       armv7hl"
  "i686    i686-linux-gnu        i386-linux-musl        i386    i386        i686"
  "ppc64le powerpc64le-linux-gnu powerpc64le-linux-musl ppc64le ppc64el     ppc64le"
  "s390x   s390x-linux-gnu       s390x-linux-musl       s390x   s390x       s390x")

# What a compiler's triplet says of the machine, whoever made the compiler:
# the processor, with i386 to i686 as one and ARM's versions as one, and
# whether floats go in registers. Vendor, system and C library drop out, so
# that x86_64-pc-linux-gnu, x86_64-redhat-linux and x86_64-alpine-linux-musl
# are one machine, and arm-linux-gnueabihf and armv7-alpine-linux-musleabihf
# another.
function(utter_machine_of triplet result)
  string(REGEX REPLACE "-.*" "" processor "${triplet}")
  string(REGEX REPLACE "^i[3-6]86$" i686 processor "${processor}")
  string(REGEX REPLACE "^arm(v[0-9][a-z]*)?$" arm processor "${processor}")
  if(triplet MATCHES "hf$")
    string(APPEND processor hf)
  endif()
  set(${result} ${processor} PARENT_SCOPE)
endfunction()

# Sets UTTER_MACHINE, UTTER_GNU_TRIPLET, UTTER_MUSL_TRIPLET, UTTER_QEMU,
# UTTER_DEBIAN_ARCH, UTTER_DEBIAN_ALSO (the other Debian architectures, if
# any) and UTTER_RPM_ARCH from the row of the machine that
# uname -m calls NAME, or that the compiler's TRIPLET builds for; leaves them
# unset when no row has it.
#   utter_target(NAME name) or utter_target(TRIPLET triplet)
function(utter_target by value)
  if(by STREQUAL TRIPLET)
    utter_machine_of("${value}" value)
  endif()
  foreach(row IN LISTS UTTER_TARGETS)
    string(REGEX REPLACE " +" ";" fields "${row}")
    list(GET fields 0 name)
    list(GET fields 1 key)
    if(by STREQUAL TRIPLET)
      utter_machine_of(${key} key)
    else()
      set(key ${name})
    endif()
    if(key STREQUAL value)
      list(GET fields 4 debian)
      foreach(field MACHINE GNU_TRIPLET MUSL_TRIPLET QEMU DEBIAN_ARCH RPM_ARCH)
        list(POP_FRONT fields field_value)
        set(UTTER_${field} ${field_value} PARENT_SCOPE)
      endforeach()
      # Of the Debian architectures, the first is the package's own.
      string(REPLACE "," ";" debian ${debian})
      list(POP_FRONT debian first)
      set(UTTER_DEBIAN_ARCH ${first} PARENT_SCOPE)
      set(UTTER_DEBIAN_ALSO ${debian} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Sets the same for the machine that the compiler's TRIPLET builds for when
# it has no row: named by its processor, as uname -m and RPM name riscv64,
# with Debian's name from dpkg-architecture where there is one, and musl
# looked for where Debian keeps it, with musl for gnu in the triplet.
function(utter_other_target triplet)
  string(REGEX REPLACE "-.*" "" processor "${triplet}")
  set(debian ${processor})
  find_program(UTTER_DPKG_ARCHITECTURE dpkg-architecture)
  if(UTTER_DPKG_ARCHITECTURE)
    execute_process(COMMAND ${UTTER_DPKG_ARCHITECTURE} -t ${triplet} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE named OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND named)
      set(debian ${named})
    endif()
  endif()
  string(REPLACE "-gnu" "-musl" musl "${triplet}")
  set(UTTER_MACHINE ${processor} PARENT_SCOPE)
  set(UTTER_GNU_TRIPLET ${triplet} PARENT_SCOPE)
  set(UTTER_MUSL_TRIPLET ${musl} PARENT_SCOPE)
  set(UTTER_DEBIAN_ARCH ${debian} PARENT_SCOPE)
  set(UTTER_RPM_ARCH ${processor} PARENT_SCOPE)
endfunction()
