# Removes the files that `cmake --install` wrote, as listed in QAL_INSTALL_MANIFEST (the build
# folder's install_manifest.txt), then the folders of this project's own (share/qal_stat and
# those below it) that are left empty. Nothing else is touched: the modules' folders belong to
# Firebird. The manifest lists paths without DESTDIR: an install into a staging folder is
# removed with the same DESTDIR in the environment.
#
#   [DESTDIR=...] cmake -DQAL_INSTALL_MANIFEST=build/install_manifest.txt -P cmake/uninstall.cmake
if(NOT QAL_INSTALL_MANIFEST OR NOT EXISTS "${QAL_INSTALL_MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install manifest '${QAL_INSTALL_MANIFEST}' "
    "(cmake --install writes it into the build folder)")
endif()

file(STRINGS "${QAL_INSTALL_MANIFEST}" installed_files)
set(own_roots "")
foreach(listed IN LISTS installed_files)
  if(NOT IS_ABSOLUTE "${listed}")
    message(FATAL_ERROR "Refusing a relative path in the install manifest: '${listed}'")
  endif()
  set(file "$ENV{DESTDIR}${listed}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(FATAL_ERROR "Could not remove ${file}")
    endif()
  else()
    message(STATUS "Not installed: ${file}")
  endif()
  if(file MATCHES "^(.*/share/qal_stat)/")
    list(APPEND own_roots "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Empty folders under share/qal_stat, the deepest first, then share/qal_stat itself.
list(REMOVE_DUPLICATES own_roots)
foreach(root IN LISTS own_roots)
  if(NOT IS_DIRECTORY "${root}" OR IS_SYMLINK "${root}")
    continue()
  endif()
  file(GLOB_RECURSE folders LIST_DIRECTORIES true "${root}/*")
  list(APPEND folders "${root}")
  list(SORT folders ORDER DESCENDING)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      file(GLOB entries LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
      if(NOT entries)
        message(STATUS "Removing empty folder ${folder}")
        file(REMOVE_RECURSE "${folder}")
      endif()
    endif()
  endforeach()
endforeach()
