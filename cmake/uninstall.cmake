# Removes what the last install put in place: every file and link that
# install_manifest.txt lists (cmake -P, with -DMANIFEST=<that file>). The
# manifest names the files without DESTDIR: an install into a staging
# folder is taken out of there again with the same DESTDIR. Folders stay:
# they may hold other programs' files (/usr/lib/sane, /etc/sane.d).
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${MANIFEST} is missing (run the install first)")
endif()
file(STRINGS "${MANIFEST}" files)
set(failed "")
foreach(installed IN LISTS files)
  set(file "$ENV{DESTDIR}${installed}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND failed "${file}")
    endif()
  else()
    message(STATUS "Not there: ${file}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "could not remove: ${failed}")
endif()
