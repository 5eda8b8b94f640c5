# Running the Windows build's test programs under wine.
#
# Every test gets the same wine prefix inside this build tree, so nothing
# outside it is touched and a fresh build starts a fresh prefix. The prefix is
# created once, by a fixture that runs before the first test (wine's first
# start takes a while and must not race with itself), and the fixture's
# cleanup stops the prefix's wineserver, so no wine process outlives the run.
set(KBR_WINE_ENABLED OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(KBR_WINE_ENABLED ON)
  find_program(KBR_WINESERVER NAMES wineserver wineserver64 HINTS /usr/lib/wine REQUIRED)
  set(KBR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  # No display, no debug chatter, and no offer to install wine's .NET or HTML
  # engines into the new prefix.
  set(KBR_WINE_ENV
    WINEPREFIX=${KBR_WINE_PREFIX}
    WINEARCH=win64
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
    DISPLAY=)
endif()

function(kbr_wine_fixture)
  if(NOT KBR_WINE_ENABLED)
    return()
  endif()
  add_test(NAME wine_prefix_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  # Stops whatever still runs in the prefix; "nothing ran" is fine too.
  add_test(NAME wine_prefix_stop COMMAND sh -c "${KBR_WINESERVER} --kill || true")
  set_tests_properties(wine_prefix_start PROPERTIES
    ENVIRONMENT "${KBR_WINE_ENV}" FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_prefix_stop PROPERTIES
    ENVIRONMENT "${KBR_WINE_ENV}" FIXTURES_CLEANUP wine)
endfunction()

# Makes the named tests run inside the build's wine prefix.
function(kbr_wine_test)
  if(NOT KBR_WINE_ENABLED)
    return()
  endif()
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${KBR_WINE_ENV}" FIXTURES_REQUIRED wine)
endfunction()
