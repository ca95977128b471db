# SPDX-License-Identifier: ISC
# The machines utter is built for, a row each, every fact of a machine here
# and nowhere else. A row holds these fields in this order; a list may go on
# to the next line after a comma:
#   name      what uname -m prints there, but arm for every 32-bit ARM
#   GNU       the triplet of Debian's cross compiler for it
#   musl      the directory of Debian's musl for it
#   Debian    its architectures: its compiler's, then any given the same package
#   RPM       its RPM architecture, then any other whose rpm installs it
#   qemu      qemu's name for it
#   oldest    the oldest processor its packages admit, by qemu's -cpu; - for qemu's own
#   page      the largest page, in KiB, that its load segments must fit
#   ARM       the latest ARM architecture that readelf -A may show, or -
#   released  yes where packaging/gather.sh releases it, no where CI only tests it
#   suite     the Debian suite, of UTTER_SUITES, that installs its packages
#   flags     what its static build adds to the compiler's options, or -
#   audit     the macro of linux/audit.h that seccomp sees its system calls by
#   packages  its cross compiler and its musl, as Debian packages
#   later     what the compiler defines only for a processor later than the
#             oldest, which the baseline check forbids: MACRO, or MACRO>N
#   ELF       what readelf -h shows: class, byte order, machine, hard-float
# 32-bit ARM is released as Debian armel's ARMv5TE code, which every 32-bit
# ARM Linux from then on runs, whatever its float convention, since utter
# uses no floats and calls no library; armv7l is what a compiler for Debian
# armhf builds. On x86-64, the medium code model moves the 64 KiB output
# buffer past the C library's own data, so that a short line shares a page.
set(UTTER_MACHINES
  "x86_64   x86_64-linux-gnu       x86_64-linux-musl      amd64       x86_64
            x86_64   Opteron_G1   4     -     yes      bookworm  -mcmodel=medium AUDIT_ARCH_X86_64
            g++-x86-64-linux-gnu,musl-dev:amd64
            __SSE3__,__POPCNT__,__BMI__,__LZCNT__,__MOVBE__,__F16C__,__FMA__,__AVX__
            ELF64 little endian Advanced Micro Devices X86-64"
  "aarch64  aarch64-linux-gnu      aarch64-linux-musl     arm64       aarch64
            aarch64  cortex-a53   64    -     yes      bookworm  -               AUDIT_ARCH_AARCH64
            g++-aarch64-linux-gnu,musl-dev:arm64
            __ARM_FEATURE_ATOMICS,__ARM_FEATURE_QRDMX,__ARM_ARCH>8
            ELF64 little endian AArch64"
  "arm      arm-linux-gnueabi      arm-linux-musleabi     armel,armhf armv6hl,armv7hl,armv8hl
            arm      arm926       4     v5TE  yes      bookworm  -               AUDIT_ARCH_ARM
            g++-arm-linux-gnueabi,musl-dev:armel
            __ARM_ARCH>5,__ARM_ARCH_ISA_THUMB>1
            ELF32 little endian ARM"
  "armv7l   arm-linux-gnueabihf    arm-linux-musleabihf   armhf       armv7hl
            arm      cortex-a8    4     v7    no       bookworm  -               AUDIT_ARCH_ARM
            g++-arm-linux-gnueabihf,musl-dev:armhf
            __ARM_ARCH>7
            ELF32 little endian ARM hard-float"
  "i686     i686-linux-gnu         i386-linux-musl        i386        i686
            i386     pentium2     4     -     yes      bookworm  -               AUDIT_ARCH_I386
            g++-i686-linux-gnu,musl-dev:i386
            __SSE__,__3dNOW__
            ELF32 little endian Intel 80386"
  "ppc64le  powerpc64le-linux-gnu  powerpc64le-linux-musl ppc64el     ppc64le
            ppc64le  power8       64    -     yes      bookworm  -               AUDIT_ARCH_PPC64LE
            g++-powerpc64le-linux-gnu,musl-dev:ppc64el
            _ARCH_PWR9
            ELF64 little endian PowerPC64"
  "riscv64  riscv64-linux-gnu      riscv64-linux-musl     riscv64     riscv64
            riscv64  sifive-u54   4     -     yes      trixie    -               AUDIT_ARCH_RISCV64
            g++-riscv64-linux-gnu,musl-dev:riscv64
            __riscv_vector,__riscv_zba,__riscv_zbb,__riscv_zbc,__riscv_zbs,__riscv_zbkb,
            __riscv_zicbom,__riscv_zicbop,__riscv_zicboz,__riscv_zicond,__riscv_zihintntl,
            __riscv_zihintpause,__riscv_zawrs,__riscv_zfa,__riscv_zfh,__riscv_zfhmin,
            __riscv_zcb,__riscv_zkt
            ELF64 little endian RISC-V"
  "s390x    s390x-linux-gnu        s390x-linux-musl       s390x       s390x
            s390x    -            4     -     yes      bookworm  -               AUDIT_ARCH_S390X
            g++-s390x-linux-gnu,musl-dev:s390x
            -
            ELF64 big endian IBM S/390")
set(UTTER_MACHINE_FIELDS
  MACHINE GNU_TRIPLET MUSL_TRIPLET DEBIAN_ARCHS RPM_ARCHS QEMU OLDEST PAGE_KIB ARM RELEASED SUITE
  FLAGS AUDIT_ARCH PACKAGES LATER ELF)
# What each machine's static binary runs on, in words that a user knows, as
# its tarball's README and the README's table of releases say it.
set(UTTER_PROCESSOR_WORDS
  "x86_64=any x86-64 processor, from the first 64-bit AMD Opteron on"
  "aarch64=any 64-bit ARM processor, from the Cortex-A53 of the Raspberry Pi 3 on,\nunder a 64-bit system"
  "arm=any 32-bit ARM processor from ARMv5TE on, such as the ARM926: every\nRaspberry Pi, Debian armel and armhf"
  "armv7l=any 32-bit ARM processor from ARMv7-A on, such as the Cortex-A8"
  "i686=any 32-bit x86 processor from the Pentium II on"
  "ppc64le=any little-endian POWER processor from POWER8 on"
  "riscv64=any 64-bit RISC-V processor with the general-purpose extensions\n(integer multiply, atomics, floating point and compressed instructions),\nsuch as the SiFive U54"
  "s390x=IBM Z mainframes and LinuxONE")
# The Debian suites and their versions, oldest first; the release is made on
# the newest that a released row names, which has every released machine's
# cross packages.
set(UTTER_SUITES "bookworm 12" "trixie 13")

# What a compiler's triplet says of the machine, whoever made the compiler:
# the processor, i386 to i686 and ARM's versions each as one, and whether
# floats go in registers: x86_64-pc-linux-gnu and x86_64-alpine-linux-musl
# are one machine, arm-linux-gnueabihf and armv7-alpine-linux-musleabihf another.
function(utter_machine_of triplet result)
  string(REGEX REPLACE "-.*" "" processor "${triplet}")
  string(REGEX REPLACE "^i[3-6]86$" i686 processor "${processor}")
  string(REGEX REPLACE "^arm(v[0-9][a-z]*)?$" arm processor "${processor}")
  if(triplet MATCHES "hf$")
    string(APPEND processor hf)
  endif()
  set(${result} ${processor} PARENT_SCOPE)
endfunction()

# Sets each of UTTER_FIELDS from a row: UTTER_MACHINE_FIELDS, each a list,
# empty for -, and the four that follow from them.
set(UTTER_FIELDS ${UTTER_MACHINE_FIELDS} DEBIAN_ARCH DEBIAN_ALSO RPM_ARCH RUN_OLDEST)
macro(utter_set_machine row)
  string(REGEX REPLACE ",[ \n]+" "," utter_fields "${row}")
  string(REGEX REPLACE "[ \n]+" ";" utter_fields "${utter_fields}")
  foreach(utter_field IN LISTS UTTER_MACHINE_FIELDS)
    list(POP_FRONT utter_fields UTTER_${utter_field})
    string(REPLACE "," ";" UTTER_${utter_field} "${UTTER_${utter_field}}")
    list(REMOVE_ITEM UTTER_${utter_field} -)
  endforeach()
  list(PREPEND utter_fields "${UTTER_ELF}")
  list(JOIN utter_fields " " UTTER_ELF)
  set(UTTER_DEBIAN_ALSO ${UTTER_DEBIAN_ARCHS})
  list(POP_FRONT UTTER_DEBIAN_ALSO UTTER_DEBIAN_ARCH)
  list(GET UTTER_RPM_ARCHS 0 UTTER_RPM_ARCH)
  set(UTTER_RUN_OLDEST qemu-${UTTER_QEMU}-static)
  if(UTTER_OLDEST)
    string(APPEND UTTER_RUN_OLDEST " -cpu ${UTTER_OLDEST}")
  endif()
endmacro()

# Sets UTTER_FIELDS for the row called NAME, or the one whose compiler
# builds for the machine of TRIPLET. A triplet that no row has is an
# unreleased machine of its own, named by its processor and by
# dpkg-architecture, with no facts to check its binary by; a name that no
# row has is an error.
function(utter_target by value)
  set(found "")
  set(machine ${value})
  if(by STREQUAL TRIPLET)
    utter_machine_of("${value}" machine)
  endif()
  foreach(row IN LISTS UTTER_MACHINES)
    utter_set_machine("${row}")
    set(key ${UTTER_MACHINE})
    if(by STREQUAL TRIPLET)
      utter_machine_of(${UTTER_GNU_TRIPLET} key)
    endif()
    if(key STREQUAL machine)
      set(found "${row}")
      break()
    endif()
  endforeach()
  if(NOT found AND by STREQUAL NAME)
    message(FATAL_ERROR "\"${value}\" is not a machine in cmake/targets.cmake")
  elseif(NOT found)
    set(debian ${machine})
    # Where dpkg-architecture is missing, failed says so.
    execute_process(COMMAND dpkg-architecture -t ${value} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE named OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND named)
      set(debian ${named})
    endif()
    string(REPLACE "-gnu" "-musl" musl "${value}")
    set(found "${machine} ${value} ${musl} ${debian} ${machine} ${machine} - 4 - no - - - - - -")
  endif()
  utter_set_machine("${found}")
  foreach(field IN LISTS UTTER_FIELDS)
    set(UTTER_${field} "${UTTER_${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Run as a script, prints the rows that NAME names, by their name or any of
# their Debian or RPM architectures, or every row for all, one a line: the
# FIELDs asked for, in that order, or all of them, separated by tabs, with -
# for an empty one. A FIELD is one of UTTER_FIELDS, in lower case. With
# suites, prints each of UTTER_SUITES and its version, separated by a tab,
# and fails where a row names another.
#   cmake -P cmake/targets.cmake [NAME|all [FIELD...]]
#   cmake -P cmake/targets.cmake suites
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.18)
  set(name "${CMAKE_ARGV3}")
  set(lines "")
  if(name STREQUAL "suites")
    foreach(row IN LISTS UTTER_MACHINES)
      utter_set_machine("${row}")
      if(NOT "${UTTER_SUITES}" MATCHES "(^|;)${UTTER_SUITE} ")
        message(FATAL_ERROR "targets.cmake: ${UTTER_MACHINE} names the suite ${UTTER_SUITE}, "
          "which UTTER_SUITES lacks")
      endif()
    endforeach()
    list(TRANSFORM UTTER_SUITES REPLACE " +" "\t" OUTPUT_VARIABLE lines)
    execute_process(COMMAND printf "%s\n" ${lines})
    return()
  endif()
  set(asked "")
  set(at 4)
  while(at LESS CMAKE_ARGC)
    string(TOUPPER "${CMAKE_ARGV${at}}" field)
    if(NOT field IN_LIST UTTER_FIELDS)
      message(FATAL_ERROR "targets.cmake: no field ${CMAKE_ARGV${at}} in UTTER_FIELDS")
    endif()
    list(APPEND asked ${field})
    math(EXPR at "${at} + 1")
  endwhile()
  if(NOT asked)
    set(asked ${UTTER_FIELDS})
  endif()
  foreach(row IN LISTS UTTER_MACHINES)
    utter_set_machine("${row}")
    set(names ${UTTER_MACHINE} ${UTTER_DEBIAN_ARCHS} ${UTTER_RPM_ARCHS})
    if(NOT name MATCHES "^(all)?$" AND NOT name IN_LIST names)
      continue()
    endif()
    set(line "")
    foreach(field IN LISTS asked)
      string(REPLACE ";" "," value "${UTTER_${field}}")
      if(value STREQUAL "")
        set(value -)
      endif()
      string(APPEND line "\t${value}")
    endforeach()
    string(SUBSTRING "${line}" 1 -1 line)
    list(APPEND lines "${line}")
  endforeach()
  if(lines)
    execute_process(COMMAND printf "%s\n" ${lines})
  endif()
endif()
