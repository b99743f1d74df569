# One Debian package, `kivrel`, holding the window, kivrel-cli, clipfetch, the
# desktop entry and the icon: `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (dev/package.sh does both).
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
# libsndfile, libcurl, the C++ runtime) into Depends; the two programs Kivrel
# only runs beside itself is named here: lame decodes MP3 episodes. The
# aligner's acoustic model and dictionary are data read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lame, pocketsphinx-en-us")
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
