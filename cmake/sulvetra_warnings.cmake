# Our own sources are held to -Wall -Wextra; the framework's module sources, which are compiled into
# the same targets, keep the framework's own settings.
function(sulvetra_own_sources)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wall -Wextra)
endfunction()

# Sources whose float results must follow the written order of operations bit for bit (and the tests
# and benchmarks that compute their expectations the same way).
function(sulvetra_exact_float_sources)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
endfunction()

# The framework's headers trip GCC 12's -Wdangling-pointer falsely; that warning is never promoted to an error.
set(SULVETRA_FRAMEWORK_DEFINITIONS
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1)

# A build with the tests logs the framework's assertions, in the plug-in's own library too: the editor's
# tests count them, and the bundle the end-to-end tests load reports any it meets on the standard error.
# The installed plug-in is built without the tests, and so without it.
if(SULVETRA_BUILD_TESTS)
  list(APPEND SULVETRA_FRAMEWORK_DEFINITIONS JUCE_LOG_ASSERTIONS=1)
endif()
