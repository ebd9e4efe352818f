# The framework files our code follows beyond their interfaces: copied with changes, shadowed, reached
# through a private base, transcribed, or declared again where the framework declares it only in a
# source. A patch release keeps JUCE_VERSION at 0x070005, so the version cannot tell that one of them
# changed; its SHA-256 can. Configure stops when a file differs from the one our code was written
# against and names what to re-check; once that is done, the hash here is updated to the new file's.
# A framework file that changes later makes the next build configure again.

set(sulvetra_framework_differences "")

# `path` under the framework's modules folder, with the SHA-256 it had when `RECHECK` was written.
macro(sulvetra_follows path)
  cmake_parse_arguments(follows "" "SHA256;RECHECK" "" ${ARGN})
  set(follows_file "${JUCE_MODULES_DIR}/${path}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${follows_file}")
  if(EXISTS "${follows_file}")
    file(SHA256 "${follows_file}" follows_found)
  else()
    set(follows_found "no such file")
  endif()
  if(NOT follows_found STREQUAL follows_SHA256)
    # The text's lines are continued with their indentation.
    string(REGEX REPLACE "  +" " " follows_RECHECK "${follows_RECHECK}")
    string(APPEND sulvetra_framework_differences "\n  ${follows_file}\n"
      "    SHA-256 ${follows_found}, written against ${follows_SHA256}\n"
      "    re-check: ${follows_RECHECK}\n")
  endif()
endmacro()

sulvetra_follows(juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
  SHA256 7e14545b45492a7c203f376489d08205ee14b436a64172abf0eb12074abdc216
  RECHECK "that it still only includes VST3/juce_VST3_Wrapper.cpp, for which src/CMakeLists.txt compiles \
    the copy in src/platform/framework_overrides/juce_audio_plugin_client/VST3/ instead")

sulvetra_follows(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
  SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9
  RECHECK "src/platform/framework_overrides/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp, a copy of \
    it with the differences its head comment lists: carry the framework's changes into the copy \
    (diff --strip-trailing-cr shows ours)")

sulvetra_follows(juce_audio_processors/format_types/juce_VST3Common.h
  SHA256 bd22209c331dda6a1bc7eab610a440a581bf24058db16fab9312563893bb80ac
  RECHECK "src/platform/framework_overrides/juce_audio_processors/format_types/juce_VST3Common.h, whose \
    ClientBufferMapperData, ClientBufferMapper, ClientRemappedBuffer and ComponentRestarter stand in \
    for the framework's classes of those names, and the framework code they use")

sulvetra_follows(juce_audio_processors/utilities/juce_FlagCache.h
  SHA256 92e1f1e8af10ac08912690b785e5f34652ce0e03ba9c0c9a9fa978655425c791
  RECHECK "src/platform/word_flag_cache.h, the FlagCache<1> specialisation the VST3 client sees through \
    src/platform/framework_overrides/juce_audio_processors/utilities/juce_FlagCache.h: its interface \
    and what a walk reports")

sulvetra_follows(juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.h
  SHA256 f8c894d617486b68e1ceb2d348d6ce427a8e47c7e07e692d93c9214cf87fc6b1
  RECHECK "the casts to the parameter state's private bases Timer and ValueTree::Listener in \
    src/plugin/effect_base.cpp (stop_tree_flush_timer, write_values_into_tree)")

sulvetra_follows(juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp
  SHA256 29586f1c661e5acb0acf2365f188d8f06927923a0ccf1421e67a54e3861514b2
  RECHECK "what src/plugin/effect_base.cpp does in place of the parameter state's flush timer and tree \
    listener (stop_tree_flush_timer, write_values_into_tree), the flush timer's start that \
    createPluginFilter in src/plugin/processor.cpp holds the message thread for, and the slider \
    attachment there, which wraps the one slider_link transcribes")

sulvetra_follows(juce_audio_processors/utilities/juce_ParameterAttachments.cpp
  SHA256 1f12993a59be4ba5c31c56b71bd8bd5d3d8c98d95912060a8591756409a62f04
  RECHECK "slider_link and combo_box_link in src/gui/parameter_follower.cpp, which bind a slider and a \
    combo box as SliderParameterAttachment and ComboBoxParameterAttachment do")

sulvetra_follows(juce_events/native/juce_linux_Messaging.cpp
  SHA256 c67ff5109c2c2dc64a42f87aedea6312b46972ab8959d58605517923b8e9a710
  RECHECK "the declaration of juce::dispatchNextMessageOnSystemQueue, which this source defines and no \
    framework header declares, in src/platform/message_dispatch.h, and the message loops of \
    tests/support/message_loop.h, tests/conformance/thread_safety_test.cpp and the benchmarks over \
    it")

if(NOT sulvetra_framework_differences STREQUAL "")
  message(FATAL_ERROR
    "The framework in ${JUCE_MODULES_DIR} differs from the one Sulvetra was written against "
    "in files that its code follows closely:${sulvetra_framework_differences}"
    "Re-check what each names against the new file, then set its SHA256 in cmake/framework_files.cmake.")
endif()
