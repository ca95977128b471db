# SPDX-License-Identifier: ISC
# Run once cpack has made the packages of BUILD in OUT (by default BUILD):
# gives the members of each Debian package the modes and owner that cpack
# leaves to the umask, makes the same package for each other Debian
# architecture of the binary, the tarball of the binary, its manual page,
# README.md and LICENSE, and a SHA256SUMS of them all that `sha256sum -c`
# reads. Modes, owners, order and times are fixed, so that one commit always
# gives the same bytes.
#   cmake -P packaging/release.cmake BUILD [OUT]
cmake_minimum_required(VERSION 3.19)
if(CMAKE_ARGC LESS 4)
  message(FATAL_ERROR "usage: cmake -P packaging/release.cmake BUILD [OUT]")
endif()
get_filename_component(build ${CMAKE_ARGV3} ABSOLUTE)
include(${build}/CPackConfig.cmake)
set(out ${build})
if(CMAKE_ARGC GREATER 4)
  get_filename_component(out ${CMAKE_ARGV4} ABSOLUTE)
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_UTTER_COMMIT_TIME})
endif()
set(tarball ${CMAKE_CURRENT_LIST_DIR}/tarball.sh)
set(work ${out}/_CPack_Packages/release)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

if(EXISTS ${out}/_CPack_Packages/rpm-directory)
  file(READ ${out}/_CPack_Packages/rpm-directory made_in)
  file(REMOVE_RECURSE ${made_in})
  file(REMOVE ${out}/_CPack_Packages/rpm-directory)
endif()

set(deb ${out}/${CPACK_DEBIAN_FILE_NAME})
if(NOT EXISTS ${deb})
  message(FATAL_ERROR "no ${CPACK_DEBIAN_FILE_NAME} in ${out}: run cpack first")
endif()
set(members ${work}/members)
file(MAKE_DIRECTORY ${members})
execute_process(COMMAND ${CPACK_UTTER_AR} x ${deb} WORKING_DIRECTORY ${members}
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${deb})
execute_process(COMMAND ${CPACK_UTTER_AR} qcD ${deb} debian-binary control.tar.gz data.tar.gz
  WORKING_DIRECTORY ${members} COMMAND_ERROR_IS_FATAL ANY)
foreach(arch ${CPACK_UTTER_DEBIAN_ALSO})
  set(control ${work}/control-${arch})
  file(MAKE_DIRECTORY ${control})
  execute_process(COMMAND tar -xzf ${members}/control.tar.gz WORKING_DIRECTORY ${control}
    COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${control}/control fields)
  # cpack writes the field first, so it may start the file.
  string(REGEX REPLACE "(^|\n)Architecture: [^\n]*" "\\1Architecture: ${arch}" fields "${fields}")
  file(WRITE ${control}/control "${fields}")
  set(also ${work}/also-${arch})
  file(MAKE_DIRECTORY ${also})
  file(COPY ${members}/debian-binary ${members}/data.tar.gz DESTINATION ${also})
  execute_process(COMMAND bash ${tarball} ${also}/control.tar.gz ${control} .
    COMMAND_ERROR_IS_FATAL ANY)
  set(named ${out}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${arch}.deb)
  file(REMOVE ${named})
  execute_process(COMMAND ${CPACK_UTTER_AR} qcD ${named} debian-binary control.tar.gz data.tar.gz
    WORKING_DIRECTORY ${also} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(name ${CPACK_UTTER_TARBALL})
set(stage ${work}/tarball)
file(MAKE_DIRECTORY ${stage}/${name})
file(COPY ${CPACK_UTTER_FILES} DESTINATION ${stage}/${name} NO_SOURCE_PERMISSIONS)
execute_process(COMMAND ${CPACK_UTTER_STRIP} ${stage}/${name}/utter COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${stage}/${name}/utter PERMISSIONS ${CPACK_UTTER_EXECUTABLE})
execute_process(COMMAND bash ${tarball} ${out}/${name}.tar.gz ${stage} ${name}
  COMMAND_ERROR_IS_FATAL ANY)

set(sums "")
foreach(file ${CPACK_UTTER_ARTIFACTS})
  if(EXISTS ${out}/${file})
    file(SHA256 ${out}/${file} hash)
    string(APPEND sums "${hash}  ${file}\n")
  endif()
endforeach()
file(WRITE ${out}/SHA256SUMS "${sums}")
file(REMOVE_RECURSE ${work})
