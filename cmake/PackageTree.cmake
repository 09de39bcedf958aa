# What Debian's packaging tools do to a package's tree that cpack leaves undone.
#
# The folders are made 0755 whatever the umask of the build (as dh_fixperms does;
# cmake --install makes them through the umask, and a folder that went in as 0700
# would stay so on every machine it is installed on).
#
# The debug symbols go where Debian's own packages carry them: the executables go into
# the package stripped and without the compilers' notes (as dh_strip leaves them),
# their debug information, compressed, into tavlo-dbgsym_<version>_<arch>.ddeb beside
# it, under /usr/lib/debug/.build-id/<xx>/<rest of the build id>.debug, where gdb and
# debuginfod look an executable's build id up; each executable also carries a debug
# link to its file. (cpack's own debug package lists its files in md5sums by the
# paths of the build machine.)
#
# cpack runs this twice (cmake/Packaging.cmake): on its staged tree before it packs it
# (CPACK_PRE_BUILD_SCRIPTS), to set the modes, split and strip; and once the package
# is written (CPACK_POST_BUILD_SCRIPTS, which gives CPACK_PACKAGE_FILES), to pack the
# debug package with the package's own name, version and architecture.
set(dbgsym_root ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${rc}): ${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                WORLD_EXECUTE)

if(NOT DEFINED CPACK_PACKAGE_FILES)
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${folder} AND NOT IS_SYMLINK ${folder})
      file(CHMOD ${folder} PERMISSIONS ${folder_mode})
    endif()
  endforeach()
  file(CHMOD ${CPACK_TEMPORARY_INSTALL_DIRECTORY} PERMISSIONS ${folder_mode})

  file(REMOVE_RECURSE ${dbgsym_root})
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  foreach(file IN LISTS files)
    if(IS_SYMLINK ${file})
      continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    run(${CMAKE_COMMAND} -E env LC_ALL=C ${CPACK_READELF_EXECUTABLE} --notes ${file})
    if(NOT run_output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${file} has no build id: link it with --build-id")
    endif()
    set(debug ${dbgsym_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
    get_filename_component(dir ${debug} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    run(${CPACK_OBJCOPY_EXECUTABLE} --only-keep-debug --compress-debug-sections ${file} ${debug})
    # Libraries keep what linking against them needs; executables keep nothing.
    if(file MATCHES "\\.so(\\.[0-9.]+)?$")
      set(strip --strip-unneeded)
    else()
      set(strip --strip-all)
    endif()
    run(${CPACK_OBJCOPY_EXECUTABLE} ${strip} --remove-section=.comment --remove-section=.note
        ${file})
    run(${CPACK_OBJCOPY_EXECUTABLE} --add-gnu-debuglink=${debug} ${file})
  endforeach()
  return()
endif()

set(deb)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    set(deb ${package})
  endif()
endforeach()
file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE ${dbgsym_root} "${dbgsym_root}/*")
if(NOT deb OR NOT debug_files)
  return()
endif()
list(SORT debug_files)

foreach(field Package Version Architecture Maintainer)
  run(dpkg-deb --field ${deb} ${field})
  string(STRIP "${run_output}" ${field})
endforeach()

# Debian's debug packages carry no documents of their own: their folder is the
# package's (lintian takes the copyright and changelog from there).
file(MAKE_DIRECTORY ${dbgsym_root}/usr/share/doc ${dbgsym_root}/DEBIAN)

# Installed-Size as dpkg-gencontrol counts it: each file's KiB, rounded up, and one for
# each folder and link.
set(size 0)
set(build_ids)
set(md5sums)
foreach(file IN LISTS debug_files)
  file(SIZE ${dbgsym_root}/${file} bytes)
  math(EXPR size "${size} + (${bytes} + 1023) / 1024")
  file(MD5 ${dbgsym_root}/${file} md5)
  string(APPEND md5sums "${md5}  ${file}\n")
  string(REGEX REPLACE "^usr/lib/debug/\\.build-id/([0-9a-f]+)/([0-9a-f]+)\\.debug$" "\\1\\2" id
                       ${file})
  list(APPEND build_ids ${id})
endforeach()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dbgsym_root}/usr/*")
list(LENGTH entries entries)
list(LENGTH debug_files n)
math(EXPR size "${size} + ${entries} - ${n} + 2") # folders, usr/ among them, and the link
list(JOIN build_ids " " build_ids)

file(WRITE ${dbgsym_root}/DEBIAN/control
     "Package: ${Package}-dbgsym\n"
     "Source: ${Package}\n"
     "Version: ${Version}\n"
     "Auto-Built-Package: debug-symbols\n"
     "Architecture: ${Architecture}\n"
     "Maintainer: ${Maintainer}\n"
     "Installed-Size: ${size}\n"
     "Depends: ${Package} (= ${Version})\n"
     "Section: debug\n"
     "Priority: optional\n"
     "Description: debug symbols for ${Package}\n"
     "Build-Ids: ${build_ids}\n")
file(WRITE ${dbgsym_root}/DEBIAN/md5sums "${md5sums}")
# Modes as Debian's, whatever the umask of the build; times as the package's.
file(CHMOD_RECURSE ${dbgsym_root} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS ${folder_mode})
file(CREATE_LINK ${Package} ${dbgsym_root}/usr/share/doc/${Package}-dbgsym SYMBOLIC)

# Into cpack's output folder, beside the package it copies there from its own.
set(ddeb ${CPACK_PACKAGE_DIRECTORY}/${Package}-dbgsym_${Version}_${Architecture}.ddeb)
run(dpkg-deb --root-owner-group -Zxz --threads-max=1 --build ${dbgsym_root} ${ddeb})
message(STATUS "Debug symbols: ${ddeb}")
