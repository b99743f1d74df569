# Finds Kivrel's dependencies. Each one is required; when one is missing the
# configuration stops with the Debian package to install.

find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
endif()

# kivrel_require_pkg(PREFIX MODULE DEBIAN_PACKAGE WHAT): an imported target
# PkgConfig::PREFIX for the pkg-config MODULE.
function(kivrel_require_pkg prefix module package what)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${what} (${module}) not found: install the Debian package ${package}")
  endif()
endfunction()

kivrel_require_pkg(GIO gio-2.0 libglib2.0-dev "GLib's GIO")
kivrel_require_pkg(PORTAUDIO portaudio-2.0 portaudio19-dev "PortAudio")
kivrel_require_pkg(SNDFILE sndfile libsndfile1-dev "libsndfile")
kivrel_require_pkg(CAIRO cairo libcairo2-dev "cairo")
kivrel_require_pkg(PANGOCAIRO pangocairo libpango1.0-dev "Pango")
kivrel_require_pkg(LIBXML2 libxml-2.0 libxml2-dev "libxml2")
kivrel_require_pkg(RUBBERBAND rubberband librubberband-dev "Rubber Band")
pkg_check_modules(POCKETSPHINX pocketsphinx sphinxbase)
if(NOT POCKETSPHINX_FOUND)
  message(FATAL_ERROR "PocketSphinx (pocketsphinx, sphinxbase) not found: install the Debian packages "
                      "libpocketsphinx-dev and libsphinxbase-dev")
endif()

find_package(CURL QUIET)
if(NOT CURL_FOUND)
  message(FATAL_ERROR "libcurl not found: install the Debian package libcurl4-openssl-dev")
endif()

if(KIVREL_WITH_GUI)
  find_package(wxWidgets 3.2 QUIET COMPONENTS core base)
  if(NOT wxWidgets_FOUND)
    message(FATAL_ERROR "wxWidgets 3.2 not found: install the Debian package libwxgtk3.2-dev "
                        "(or configure with -DKIVREL_WITH_GUI=OFF for the programs without a window)")
  endif()
  # On GTK the window makes its progress dialog modal through GTK itself
  # (app/modal_progress.cpp).
  if(UNIX AND NOT APPLE)
    kivrel_require_pkg(GTK3 gtk+-3.0 libgtk-3-dev "GTK 3")
  endif()
endif()

if(KIVREL_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install the Debian packages libgtest-dev and libgmock-dev "
                        "(or configure with -DKIVREL_TESTS=OFF)")
  endif()
endif()

if(KIVREL_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "Google Benchmark not found: install the Debian package libbenchmark-dev "
                        "(or configure with -DKIVREL_BENCH=OFF)")
  endif()
endif()
