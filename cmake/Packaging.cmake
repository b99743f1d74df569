# One Debian package, `kivrel`: the window, kivrel-cli, clipfetch, and what
# dist/ installs beside them (desktop entry, metainfo, MIME types, icons,
# manual pages, /usr/share/doc/kivrel). `cpack -G DEB` in a build configured
# with -DCMAKE_INSTALL_PREFIX=/usr (dev/package.sh does both, with Debian's
# hardening flags).
#
# Only the programs' own install() rules feed the package; test suites,
# benchmarks and fuzz targets have none, so a build that has them still
# packages nothing else.

set(CPACK_PACKAGE_NAME kivrel)
set(CPACK_PACKAGE_VENDOR "Kivrel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Kivrel developers <dev@kivrel.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME kivrel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kivrel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# dpkg-shlibdeps turns the programs' linked libraries (wxWidgets, PortAudio,
# libsndfile, libcurl, Rubber Band, PocketSphinx, the C++ runtime) into
# Depends. Named here: what Kivrel runs or reads beside itself. lame decodes
# MP3 episodes; the interface is Japanese, so a font with its glyphs; the
# toolkit's own translations (progress dialogs, standard buttons);
# PocketSphinx's US English model for aligning scripts (the libraries
# themselves come from dpkg-shlibdeps: naming them here too listed them twice).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "lame, fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic, wx3.2-i18n, pocketsphinx-en-us")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Directories 0755, files 0644 or 0755, control files as dpkg expects them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The summary above is the synopsis line; this is the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kivrel opens a podcast episode (WAV, or MP3 decoded on demand with lame) and
shows a stretch of it as a sound spectrogram, in the standard short-time
spectrum and in a wideband phase-restored form, with a pitch track and the
waveforms. The learner pins memos on the picture, tours and searches them,
plays ranges, records shadowing, overlapping and repeating takes beside the
model, and checks dictation against the episode's script.
.
The package holds the window (kivrel), the console analyser (kivrel-cli) and
the episode downloader (clipfetch).")

include(CPack)
