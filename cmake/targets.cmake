# SPDX-License-Identifier: ISC
# The machines utter is built for, a row each, every fact of a machine here
# and nowhere else. A row holds these fields, in the order and on the lines
# of the heading below, where a list may go on to the next line after a
# comma:
#   name      of the machine's release, build and tarball: what uname -m
#             prints there, but arm for every 32-bit ARM one
#   GNU       the triplet of Debian's cross compiler for it
#   musl      the directory of Debian's musl for it
#   Debian    its architectures, the first the one its compiler builds for,
#             any after it given the same package
#   RPM       its architecture in RPM packages, then any other platform whose
#             rpm must install that package
#   qemu      qemu's name for it
#   oldest    the oldest processor its packages admit, as qemu's -cpu names
#             it, or - for qemu's own model
#   page      the largest page, in KiB, that its load segments must fit
#   ARM       the latest ARM architecture that readelf -A may show, or -
#   released  yes for a machine of the release, which packaging/gather.sh
#             builds; no for one that CI only builds and tests
#   suite     the Debian suite whose systems its packages are installed on,
#             one of UTTER_SUITES
#   flags     what its static build adds to the compiler's options,
#             comma-separated, or -
#   audit     the architecture of its system calls as seccomp sees them:
#             the name of its macro in linux/audit.h, which the tests'
#             stdout_fails filters by
#   packages  the Debian packages that cross-build it on another machine:
#             its compiler, and its musl of its own Debian architecture
#   later     what the compiler defines only for a later processor than the
#             oldest, which the baseline check forbids: a macro that must
#             not be defined, or MACRO>N, one that must not exceed N; or -
#   ELF       what readelf -h shows for it: class, byte order and machine,
#             and hard-float where the header says so
# 32-bit ARM is released as Debian armel's ARMv5TE code, which every 32-bit
# ARM Linux from then on runs, whatever its float convention, since utter
# uses no floats and calls no library. armv7l is what a compiler for Debian
# armhf builds, ARMv7 only. A riscv64 processor later than RV64GC adds the
# extensions of a later profile: vector, bit manipulation, cache blocks,
# half-precision floats, conditional zeroing and the rest. On x86-64, the
# medium code model moves the 64 KiB output buffer past the C library's own
# data, so that a short line shares their page.
set(UTTER_MACHINES
  # name    GNU                    musl                   Debian      RPM
  #         qemu     oldest       page  ARM   released suite    flags           audit
  #         packages
  #         later
  #         ELF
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
# Each oldest processor of the table, by qemu's name for it, in words that a
# user knows, as the tarball's README gives it.
set(UTTER_PROCESSOR_WORDS
  "Opteron_G1=any x86-64 processor, from the first 64-bit AMD Opteron on"
  "cortex-a53=any 64-bit ARM processor, from the Cortex-A53 of the Raspberry Pi 3 on"
  "arm926=any 32-bit ARM processor from ARMv5TE on, such as the ARM926"
  "cortex-a8=any 32-bit ARM processor from ARMv7-A on, such as the Cortex-A8"
  "pentium2=any 32-bit x86 processor from the Pentium II on"
  "power8=any little-endian POWER processor from POWER8 on"
  "sifive-u54=any 64-bit RISC-V processor with the general-purpose extensions\n(integer multiply, atomics, floating point and compressed instructions),\nsuch as the SiFive U54")
# The Debian suites that a row may name, each with its version, by which
# they are ordered: the release is made on the newest that a released row
# names, which has the cross packages of every released machine.
set(UTTER_SUITES "bookworm 12" "trixie 13")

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

# Sets UTTER_<field> for each of UTTER_MACHINE_FIELDS from a row, and from
# them UTTER_DEBIAN_ARCH, the package's own Debian architecture, and
# UTTER_DEBIAN_ALSO, the others; UTTER_RPM_ARCH, the RPM's architecture;
# and UTTER_RUN_OLDEST, the command that runs a binary of the machine as on
# its oldest processor.
macro(utter_set_machine row)
  string(REGEX REPLACE ",[ \n]+" "," utter_fields "${row}")
  string(REGEX REPLACE "[ \n]+" ";" utter_fields "${utter_fields}")
  foreach(utter_field IN LISTS UTTER_MACHINE_FIELDS)
    list(POP_FRONT utter_fields UTTER_${utter_field})
  endforeach()
  list(PREPEND utter_fields "${UTTER_ELF}")
  list(JOIN utter_fields " " UTTER_ELF)
  string(REPLACE "," ";" UTTER_DEBIAN_ALSO ${UTTER_DEBIAN_ARCHS})
  list(POP_FRONT UTTER_DEBIAN_ALSO UTTER_DEBIAN_ARCH)
  string(REGEX REPLACE ",.*" "" UTTER_RPM_ARCH ${UTTER_RPM_ARCHS})
  set(UTTER_RUN_OLDEST qemu-${UTTER_QEMU}-static)
  if(NOT UTTER_OLDEST STREQUAL "-")
    string(APPEND UTTER_RUN_OLDEST " -cpu ${UTTER_OLDEST}")
  endif()
endmacro()

# Sets what utter_set_machine sets for the machine of the row called NAME,
# or the one that the compiler's TRIPLET builds for. A triplet that no row
# has is a machine of its own, unreleased, named by its processor, as
# uname -m and RPM name loongarch64, with Debian's name from
# dpkg-architecture where there is one (loong64), musl looked for where
# Debian keeps it, with musl for gnu in the triplet, and no facts to check
# its binary by; a name that no row has sets nothing.
#   utter_target(NAME name) or utter_target(TRIPLET triplet)
function(utter_target by value)
  set(found FALSE)
  set(machine ${value})
  if(by STREQUAL TRIPLET)
    utter_machine_of("${value}" machine)
  endif()
  foreach(row IN LISTS UTTER_MACHINES)
    string(REGEX REPLACE "[ \n]+" ";" fields "${row}")
    list(GET fields 0 key)
    if(by STREQUAL TRIPLET)
      list(GET fields 1 triplet)
      utter_machine_of(${triplet} key)
    endif()
    if(key STREQUAL machine)
      utter_set_machine("${row}")
      set(found TRUE)
      break()
    endif()
  endforeach()
  if(NOT found AND by STREQUAL TRIPLET)
    set(debian ${machine})
    find_program(UTTER_DPKG_ARCHITECTURE dpkg-architecture)
    if(UTTER_DPKG_ARCHITECTURE)
      execute_process(COMMAND ${UTTER_DPKG_ARCHITECTURE} -t ${value} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE named OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND named)
        set(debian ${named})
      endif()
    endif()
    string(REPLACE "-gnu" "-musl" musl "${value}")
    utter_set_machine("${machine} ${value} ${musl} ${debian} ${machine} ${machine} - 4 - no - - - - - -")
  endif()
  if(NOT found AND by STREQUAL NAME)
    return()
  endif()
  foreach(field IN LISTS UTTER_MACHINE_FIELDS ITEMS DEBIAN_ARCH DEBIAN_ALSO RPM_ARCH RUN_OLDEST)
    set(UTTER_${field} "${UTTER_${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Run as a script, prints the rows that NAME names, by their name or any of
# their Debian or RPM architectures, or every row for all, one a line: the
# FIELDs asked for, in that order, or all of them, separated by tabs, with -
# for an empty one. A FIELD is one that utter_target sets, in lower case:
# machine, gnu_triplet, ..., elf, debian_arch, debian_also, rpm_arch or
# run_oldest. With suites, prints each of UTTER_SUITES and its version,
# separated by a tab, newest last, and fails where a row names another.
#   cmake -P cmake/targets.cmake [NAME|all [FIELD...]]
#   cmake -P cmake/targets.cmake suites
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.18)
  set(name all)
  if(CMAKE_ARGC GREATER 3)
    set(name "${CMAKE_ARGV3}")
  endif()
  if(name STREQUAL "suites")
    set(by_version "")
    set(known "")
    foreach(suite IN LISTS UTTER_SUITES)
      string(REGEX REPLACE "^([^ ]+) +([^ ]+)$" "\\2\t\\1" key "${suite}")
      list(APPEND by_version "${key}")
      string(REGEX REPLACE " .*" "" suite "${suite}")
      list(APPEND known ${suite})
    endforeach()
    foreach(row IN LISTS UTTER_MACHINES)
      utter_set_machine("${row}")
      if(NOT UTTER_SUITE IN_LIST known)
        message(FATAL_ERROR "targets.cmake: ${UTTER_MACHINE} names the suite ${UTTER_SUITE}, "
          "which UTTER_SUITES lacks")
      endif()
    endforeach()
    list(SORT by_version COMPARE NATURAL)
    set(lines "")
    foreach(key IN LISTS by_version)
      string(REGEX REPLACE "^([^\t]+)\t(.*)$" "\\2\t\\1\n" line "${key}")
      string(APPEND lines "${line}")
    endforeach()
    execute_process(COMMAND printf %s "${lines}")
    return()
  endif()
  set(known ${UTTER_MACHINE_FIELDS} DEBIAN_ARCH DEBIAN_ALSO RPM_ARCH RUN_OLDEST)
  set(asked "")
  set(at 4)
  while(at LESS CMAKE_ARGC)
    string(TOUPPER "${CMAKE_ARGV${at}}" field)
    if(NOT field IN_LIST known)
      string(TOLOWER "${known}" known)
      string(REPLACE ";" ", " known "${known}")
      message(FATAL_ERROR "targets.cmake: no field ${CMAKE_ARGV${at}}; the fields are ${known}")
    endif()
    list(APPEND asked ${field})
    math(EXPR at "${at} + 1")
  endwhile()
  if(NOT asked)
    set(asked ${known})
  endif()
  set(lines "")
  foreach(row IN LISTS UTTER_MACHINES)
    utter_set_machine("${row}")
    string(REPLACE "," ";" names "${UTTER_MACHINE},${UTTER_DEBIAN_ARCHS},${UTTER_RPM_ARCHS}")
    if(NOT name STREQUAL "all" AND NOT name IN_LIST names)
      continue()
    endif()
    set(line "")
    foreach(field IN LISTS asked)
      set(value "${UTTER_${field}}")
      string(REPLACE ";" "," value "${value}")
      if(value STREQUAL "")
        set(value -)
      endif()
      string(APPEND line "\t${value}")
    endforeach()
    string(SUBSTRING "${line}" 1 -1 line)
    string(APPEND lines "${line}\n")
  endforeach()
  if(lines)
    execute_process(COMMAND printf %s "${lines}")
  endif()
endif()
