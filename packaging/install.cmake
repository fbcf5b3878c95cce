# What `cmake --install build --prefix P` and `cpack -G DEB` put under P (see
# README, "Installing"). Included from the top-level CMakeLists.txt, so
# CMAKE_SOURCE_DIR and CMAKE_BINARY_DIR are the project's.

set(tolmire_bin "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
set(tolmire_libexec "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/tolmire")
set(tolmire_hacks_dir ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)

# The programs: the build tree's demo and screensaver under their installed
# names (stripped with the clipboard helper below).
install(PROGRAMS $<TARGET_FILE:demo> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tolmire)
install(PROGRAMS $<TARGET_FILE:screensaver> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tolmire-screensaver)

# The data folder, as the data generator wrote it into the build tree, but for
# the font.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/music ${CMAKE_BINARY_DIR}/data/textures
                  ${CMAKE_BINARY_DIR}/data/cgeffects
        DESTINATION ${TOLMIRE_INSTALL_DATADIR})
install(FILES ${CMAKE_BINARY_DIR}/data/try1.rcc ${CMAKE_BINARY_DIR}/data/try2.rcc ${CMAKE_BINARY_DIR}/data/try3.rcc
        DESTINATION ${TOLMIRE_INSTALL_DATADIR})
# The build tree's font is a copy of a Debian font package's file (the data
# generator's choice, datagen/data_folder.cpp): the installed data folder links
# to that file instead of holding a second copy. The link is relative inside
# /usr, as Debian wants links within one top-level folder, and absolute from
# any other prefix. A font of no known package is copied, with its licence.
set(tolmire_font meshes/Acknowledge_TT_BRK.ttf)
set(tolmire_font_sources /usr/share/fonts/truetype/lato/Lato-Black.ttf
                         /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
install(CODE "
  set(built \"${CMAKE_BINARY_DIR}/data/${tolmire_font}\")
  set(installed \"\${CMAKE_INSTALL_PREFIX}/${TOLMIRE_INSTALL_DATADIR}/${tolmire_font}\")
  set(staged \"\$ENV{DESTDIR}\${installed}\")
  file(SHA256 \"\${built}\" built_sum)
  set(source \"\")
  foreach(candidate ${tolmire_font_sources})
    if(NOT source AND EXISTS \"\${candidate}\")
      file(SHA256 \"\${candidate}\" sum)
      if(sum STREQUAL built_sum)
        set(source \"\${candidate}\")
      endif()
    endif()
  endforeach()
  get_filename_component(meshes \"\${staged}\" DIRECTORY)
  file(MAKE_DIRECTORY \"\${meshes}\")
  file(REMOVE \"\${staged}\" \"\${staged}.copyright\")
  if(source)
    set(target \"\${source}\")
    if(\"\${installed}\" MATCHES \"^/usr/\")
      get_filename_component(from \"\${installed}\" DIRECTORY)
      file(RELATIVE_PATH target \"\${from}\" \"\${source}\")
    endif()
    message(STATUS \"Installing: \${staged} -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${staged}\" SYMBOLIC)
  else()
    file(INSTALL \"\${built}\" \"\${built}.copyright\" DESTINATION \"\${meshes}\")
  endif()")

# Desktop menu entry, its icons (drawn by the data generator), man pages.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tolmire.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# Man pages compressed as Debian wants them (gzip -9n: no name, no time stamp).
install(CODE "
  set(man \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man6\")
  file(MAKE_DIRECTORY \"\${man}\")
  foreach(page tolmire.6 tolmire-screensaver.6)
    message(STATUS \"Installing: \${man}/\${page}.gz\")
    execute_process(COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/\${page}
                    OUTPUT_FILE \"\${man}/\${page}.gz\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"gzip could not compress \${page}\")
    endif()
  endforeach()")
# The package's documentation: its licence (with the font's origin) and its
# changelog, in Debian's formats.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian wrongly reports of the package (see the file).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tolmire)
install(CODE "
  set(doc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  message(STATUS \"Installing: \${doc}/changelog.gz\")
  execute_process(COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog
                  OUTPUT_FILE \"\${doc}/changelog.gz\" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"gzip could not compress the changelog\")
  endif()")

# The xscreensaver hack: a link to the installed screensaver in xscreensaver's
# hacks folder, its settings description in xscreensaver's config folder, and
# the helper that lists it in xscreensaver's programs (run by the Debian
# package's scripts; by hand after a source install).
file(RELATIVE_PATH tolmire_hack_target ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver
     ${CMAKE_INSTALL_FULL_BINDIR}/tolmire-screensaver)
install(CODE "
  set(hacks \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${tolmire_hacks_dir}\")
  file(MAKE_DIRECTORY \"\${hacks}\")
  message(STATUS \"Installing: \${hacks}/tolmire-screensaver -> ${tolmire_hack_target}\")
  file(CREATE_LINK ${tolmire_hack_target} \"\${hacks}/tolmire-screensaver\" SYMBOLIC)")
install(FILES ${CMAKE_SOURCE_DIR}/screensaver/screensaver.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config
        RENAME tolmire-screensaver.xml)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/xscreensaver-programs
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tolmire)
# The small program that keeps a recorded camera text on the clipboard after the show ends.
install(PROGRAMS $<TARGET_FILE:demo-clipboard> DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tolmire)
# Every program stripped when asked (`cmake --install --strip`, cpack), of the
# compiler's notes too, as Debian's package builds strip them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                            ${tolmire_bin}/tolmire ${tolmire_bin}/tolmire-screensaver
                            ${tolmire_libexec}/demo-clipboard)
  endif()")

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolmire)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Tolmire developers <tolmire@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show and OpenGL screensaver")
# The long description as plain text: CPack indents every line by one space and
# turns empty lines into " ." (a line that starts with a space would show verbatim).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolmire plays 187.5 seconds of folding sheets, photographs, solid 3-D letters,
dust and birds, drawn live with OpenGL in sync with its sound track. It can
also render stills, videos and benchmarks without a screen.

tolmire-screensaver animates nested folding rectangles, on its own or as an
xscreensaver hack.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Real-time graphics (with a screensaver, as xscreensaver's hack packages have
# their man pages in section 6 too); the programs live in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # library dependencies from the programs, by dpkg-shlibdeps
# What the programs load at run time besides the libraries they link: the live
# show's OpenGL through GLX (libGL and a GLX vendor library, Mesa's or
# another), the offline modes' through EGL (libEGL and an EGL vendor library),
# Mesa's drivers (software OpenGL when no other driver is there); the font the
# data folder links to. Recommended: client-side decorations on Wayland.
# Suggested: the video encoder of the authoring-only --capture (a large set of
# packages that the show itself never needs) and xscreensaver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libgl1, libglx0, libglx-mesa0 | libglx-vendor, libegl1, libegl-mesa0 | libegl-vendor, libgl1-mesa-dri, fonts-lato")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg, xscreensaver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
    ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
