# The framework files our code follows beyond their interfaces: specialised, reached through a private
# base, transcribed, or declared again where the framework declares it only in a source. A patch
# release keeps JUCE_VERSION at 0x070005, so the version cannot tell that one of them changed; its
# SHA-256 can. Configure stops when a file differs from the one our code was written
# against and names what to re-check; once that is done, the hash here is updated to the new file's.
# A framework file that changes later makes the next build configure again.
#
# The framework files we change are listed with sulvetra_patches: each has a unified diff of ours in
# cmake/framework_patches/ (its README lists every change and why), applied at configure to a copy of
# the file in the build tree once the file is the one the diff was written against.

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

# The diffs lie in cmake/framework_patches/, each named after the file it changes (its path under the
# modules folder) with .diff added, and written against the file's lines without their carriage
# returns (Debian's framework sources end their lines with CR LF). The build compiles from
# build/framework/ the patched files and the copies of the module sources that include them (see
# sulvetra_compile_patched_framework), written only where their content changes, so that a configure
# that changes nothing rebuilds nothing.
set(sulvetra_framework_patch_folder ${PROJECT_SOURCE_DIR}/cmake/framework_patches)
set(sulvetra_framework_copies ${PROJECT_BINARY_DIR}/framework)
# The patches are tried here first, and the rejected hunks of a diff that does not apply are kept here.
set(sulvetra_framework_patching ${PROJECT_BINARY_DIR}/framework_patching)
set(sulvetra_framework_patch_names "")

find_program(SULVETRA_PATCH patch)
if(NOT SULVETRA_PATCH)
  message(FATAL_ERROR "GNU patch applies the framework diffs in cmake/framework_patches/: install Debian's "
    "package patch (scripts/install-deps.sh does)")
endif()

# The framework file `path`, changed by cmake/framework_patches/<path>.diff, which was written against
# the file of SHA-256 `SHA256`. A file that a module source includes by a relative path names that
# source (under the modules folder) as `INCLUDED_BY` and the targets that compile it as `TARGET`: each
# compiles a copy of the source beside the patched file. A file included by its path under the modules
# folder (<module/...>) names the targets that must see the patched copy as `SHADOWED_IN`: they find
# build/framework/ ahead of the modules folder. The targets are those that
# sulvetra_compile_patched_framework() is called for where they are made.
function(sulvetra_patches path)
  cmake_parse_arguments(patches "" "SHA256;INCLUDED_BY" "TARGET;SHADOWED_IN" ${ARGN})
  if(NOT ((patches_INCLUDED_BY AND patches_TARGET) OR patches_SHADOWED_IN))
    message(FATAL_ERROR "sulvetra_patches(${path}): name INCLUDED_BY and TARGET, or SHADOWED_IN")
  endif()
  set(diff_name ${path}.diff)
  set(diff ${sulvetra_framework_patch_folder}/${diff_name})
  set(installed ${JUCE_MODULES_DIR}/${path})
  set(work ${sulvetra_framework_patching}/${path})
  set(rejected ${work}.rej)
  list(APPEND sulvetra_framework_patch_names ${diff_name})
  set(sulvetra_framework_patch_names ${sulvetra_framework_patch_names} PARENT_SCOPE)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${diff})
  if(patches_INCLUDED_BY)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${JUCE_MODULES_DIR}/${patches_INCLUDED_BY})
  endif()

  sulvetra_follows(${path} SHA256 ${patches_SHA256}
    RECHECK "our change in cmake/framework_patches/${diff_name} (its README says why, and how to carry \
      the diff over)")
  set(differences "${sulvetra_framework_differences}")
  if(NOT EXISTS "${installed}")
    set(sulvetra_framework_differences "${differences}" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${diff}")
    string(APPEND differences "\n  ${diff}\n    is missing: a framework file listed as patched needs its diff\n")
    set(sulvetra_framework_differences "${differences}" PARENT_SCOPE)
    return()
  endif()

  get_filename_component(work_folder ${work} DIRECTORY)
  file(MAKE_DIRECTORY ${work_folder})
  file(REMOVE ${work} ${rejected})
  file(READ ${installed} text)
  string(REPLACE "\r" "" text "${text}")
  file(WRITE ${work} "${text}")
  # No fuzz: a context line that changed is a hunk that failed, not one applied where it seems to fit.
  # --forward: a diff that looks applied already is reported, never taken backwards.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${SULVETRA_PATCH} --forward --fuzz=0 --no-backup-if-mismatch
      --reject-format=unified --reject-file=${rejected} --input=${diff} ${work}
    INPUT_FILE /dev/null
    RESULT_VARIABLE patch_status
    OUTPUT_VARIABLE patch_said
    ERROR_VARIABLE patch_said)
  # What patch says of each hunk that did not apply where the diff put it, or of the whole diff.
  string(REGEX MATCHALL "(Hunk #[0-9]+ |[0-9]+ out of [0-9]+ hunks? )[^\n]*" hunks "${patch_said}")
  list(TRANSFORM hunks REPLACE " -- saving rejects to file .*$" "")
  list(TRANSFORM hunks REPLACE "\\.$" "")
  list(JOIN hunks "; " hunks)

  if(NOT patch_status EQUAL 0)
    # Each hunk that failed by its header in the diff; where patch named none, the rejected ones.
    file(STRINGS ${diff} diff_headers REGEX "^@@ ")
    string(REGEX MATCHALL "Hunk #[0-9]+ FAILED" failed "${patch_said}")
    set(failed_headers "")
    foreach(hunk IN LISTS failed)
      string(REGEX REPLACE "Hunk #([0-9]+) FAILED" "\\1" number "${hunk}")
      math(EXPR index "${number} - 1")
      list(GET diff_headers ${index} header)
      list(APPEND failed_headers "#${number}: ${header}")
    endforeach()
    if(failed_headers STREQUAL "" AND EXISTS "${rejected}")
      file(STRINGS ${rejected} failed_headers REGEX "^@@ ")
    endif()
    list(JOIN failed_headers "\n      " failed_headers)
    if(patch_said MATCHES "previously applied")
      set(what "the file seems to hold the change already: if it does, remove the diff and its entry in \
cmake/framework_files.cmake and its line in cmake/framework_patches/README.md")
    elseif(follows_found STREQUAL patches_SHA256)
      set(what "the file is the one the diff was written against, so the diff itself is damaged: make it \
anew as cmake/framework_patches/README.md says")
    else()
      set(what "carry our change over to this file as cmake/framework_patches/README.md says, then set \
the SHA256 of its entry in cmake/framework_files.cmake")
    endif()
    if(follows_found STREQUAL patches_SHA256)
      string(APPEND differences "\n  ${installed}\n")
    endif()
    string(APPEND differences "    the diff cmake/framework_patches/${diff_name} does not apply: ${hunks}\n")
    if(NOT failed_headers STREQUAL "")
      string(APPEND differences "    the hunks that failed, kept in ${rejected}:\n"
        "      ${failed_headers}\n")
    endif()
    string(APPEND differences "    to do: ${what}\n")
  elseif(NOT follows_found STREQUAL patches_SHA256)
    if(hunks STREQUAL "")
      set(hunks "every hunk where it was")
    endif()
    string(APPEND differences "    the diff cmake/framework_patches/${diff_name} still applies (${hunks}): check \
that our change still does what its README line says, then set the SHA256\n")
  else()
    # The file is the one the diff was written against and the diff applies: the build takes the copy.
    set(copy ${sulvetra_framework_copies}/${path})
    get_filename_component(copy_folder ${copy} DIRECTORY)
    file(MAKE_DIRECTORY ${copy_folder})
    file(COPY_FILE ${work} ${copy} ONLY_IF_DIFFERENT)
    set_property(GLOBAL APPEND PROPERTY sulvetra_framework_copy_files ${copy})

    foreach(target IN LISTS patches_SHADOWED_IN)
      set_property(GLOBAL APPEND PROPERTY sulvetra_patched_framework_uses "${target}|<shadow>|${path}")
    endforeach()

    # The module source is compiled from a copy beside the patched file only while it includes the file
    # by its path from the source's own folder; otherwise the patched copy would never be compiled.
    if(patches_INCLUDED_BY)
      set(source ${JUCE_MODULES_DIR}/${patches_INCLUDED_BY})
      get_filename_component(source_folder ${patches_INCLUDED_BY} DIRECTORY)
      file(RELATIVE_PATH included ${JUCE_MODULES_DIR}/${source_folder} ${installed})
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"${included}\"")
      if(includes STREQUAL "")
        string(APPEND differences "\n  ${source}\n"
          "    no longer includes \"${included}\", which cmake/framework_patches/${diff_name} changes: \
find the module source that includes it now and name it in the INCLUDED_BY of its entry in \
cmake/framework_files.cmake\n")
      else()
        set(source_copy ${sulvetra_framework_copies}/${patches_INCLUDED_BY})
        get_filename_component(source_copy_folder ${source_copy} DIRECTORY)
        file(MAKE_DIRECTORY ${source_copy_folder})
        file(COPY_FILE ${source} ${source_copy} ONLY_IF_DIFFERENT)
        set_property(GLOBAL APPEND PROPERTY sulvetra_framework_copy_files ${source_copy})
        foreach(target IN LISTS patches_TARGET)
          set_property(GLOBAL APPEND PROPERTY sulvetra_patched_framework_uses
            "${target}|${patches_INCLUDED_BY}|${path}")
        endforeach()
      endif()
    endif()
  endif()
  set(sulvetra_framework_differences "${differences}" PARENT_SCOPE)
endfunction()

# Called for the named targets where they are made (the installed module source that a target no
# longer compiles is marked so in the target's own folder). A target compiles the copy of each module
# source that includes a patched file instead of the installed source, with `-iquote` to the installed
# folders of the source and of each patched file it includes: a relative include finds the copy beside
# the including file where there is one, and otherwise the framework's file as before. A target that a
# patched file is shadowed in finds build/framework/ ahead of the modules folder; its compile line
# names the files shadowed, since make and the compiler cache, which know only the headers an earlier
# compile read, would not see a new one shadow the framework's.
function(sulvetra_compile_patched_framework)
  get_property(uses GLOBAL PROPERTY sulvetra_patched_framework_uses)
  list(REMOVE_DUPLICATES uses)
  set(compiled "")
  set(shadowing "")
  foreach(use IN LISTS uses)
    string(REPLACE "|" ";" use "${use}")
    list(GET use 0 target)
    list(GET use 1 source)
    list(GET use 2 path)
    if(NOT target IN_LIST ARGN)
      continue()
    endif()
    get_filename_component(patched_folder ${JUCE_MODULES_DIR}/${path} DIRECTORY)
    if(source STREQUAL "<shadow>")
      list(APPEND shadowing ${target})
      list(APPEND shadowed_in_${target} ${path})
      continue()
    endif()
    set(key "${target}|${source}")
    if(NOT key IN_LIST compiled)
      list(APPEND compiled "${key}")
      get_filename_component(source_folder ${JUCE_MODULES_DIR}/${source} DIRECTORY)
      set(folders_${target}_${source} ${source_folder})
    endif()
    # The patched file's own folder only where it includes by a relative path: each folder more is a
    # place where a name could be found that was not found there before.
    file(STRINGS ${sulvetra_framework_copies}/${path} relative_includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    if(NOT relative_includes STREQUAL "")
      list(APPEND folders_${target}_${source} ${patched_folder})
    endif()
  endforeach()

  foreach(key IN LISTS compiled)
    string(REPLACE "|" ";" key "${key}")
    list(GET key 0 target)
    list(GET key 1 source)
    set(folders ${folders_${target}_${source}})
    list(REMOVE_DUPLICATES folders)
    set(options "")
    foreach(folder IN LISTS folders)
      list(APPEND options -iquote ${folder})
    endforeach()
    set_source_files_properties(${JUCE_MODULES_DIR}/${source} TARGET_DIRECTORY ${target}
      PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${target} PRIVATE ${sulvetra_framework_copies}/${source})
    set_source_files_properties(${sulvetra_framework_copies}/${source} TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_OPTIONS "${options}")
  endforeach()

  list(REMOVE_DUPLICATES shadowing)
  foreach(target IN LISTS shadowing)
    list(SORT shadowed_in_${target})
    list(JOIN shadowed_in_${target} ":" names)
    target_include_directories(${target} BEFORE PRIVATE ${sulvetra_framework_copies})
    target_compile_definitions(${target} PRIVATE "SULVETRA_FRAMEWORK_PATCHES_SHADOWED=${names}")
  endforeach()
endfunction()

sulvetra_follows(juce_audio_processors/utilities/juce_FlagCache.h
  SHA256 92e1f1e8af10ac08912690b785e5f34652ce0e03ba9c0c9a9fa978655425c791
  RECHECK "src/platform/word_flag_cache.h, the FlagCache<1> specialisation that the VST3 client's \
    translation unit includes (cmake/framework_patches/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp.diff): \
    its interface and what a walk reports")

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
    it; and the mirror of InternalMessageQueue's members in tests/host/editor_bundle_framework.h, \
    through which the editor tests count the bundle's messages")

sulvetra_patches(juce_core/native/juce_posix_SharedCode.h
  SHA256 7bb25511267ac69fb7ab36e4142c92e5fe34827290c519a45855512c6d4facd0
  INCLUDED_BY juce_core/juce_core.cpp TARGET Sulvetra)

# The plug-in's VST3 client, and the client of the benchmarks' reference plug-in that stands in for it.
sulvetra_patches(juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
  SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9
  INCLUDED_BY juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
  TARGET Sulvetra_VST3 SulvetraCopyReferenceParams_VST3)

sulvetra_patches(juce_audio_processors/format_types/juce_VST3Common.h
  SHA256 bd22209c331dda6a1bc7eab610a440a581bf24058db16fab9312563893bb80ac
  SHADOWED_IN Sulvetra_VST3 SulvetraCopyReferenceParams_VST3)

# A copy left from an entry since removed would still shadow the framework's file.
get_property(sulvetra_copies_made GLOBAL PROPERTY sulvetra_framework_copy_files)
file(GLOB_RECURSE sulvetra_copies_found LIST_DIRECTORIES false ${sulvetra_framework_copies}/*)
foreach(copy IN LISTS sulvetra_copies_found)
  if(NOT copy IN_LIST sulvetra_copies_made)
    file(REMOVE ${copy})
  endif()
endforeach()

# A diff in the folder that no entry names would be left out unseen.
file(GLOB_RECURSE sulvetra_patch_files CONFIGURE_DEPENDS RELATIVE ${sulvetra_framework_patch_folder}
  ${sulvetra_framework_patch_folder}/*.diff)
foreach(diff IN LISTS sulvetra_patch_files)
  if(NOT diff IN_LIST sulvetra_framework_patch_names)
    string(APPEND sulvetra_framework_differences "\n  cmake/framework_patches/${diff}\n"
      "    is named by no sulvetra_patches entry in cmake/framework_files.cmake, and so applied nowhere\n")
  endif()
endforeach()

if(NOT sulvetra_framework_differences STREQUAL "")
  message(FATAL_ERROR
    "The framework in ${JUCE_MODULES_DIR} differs from the one Sulvetra was written against "
    "in files that its code follows closely:${sulvetra_framework_differences}"
    "Re-check what each names against the new file, then set its SHA256 in cmake/framework_files.cmake.")
endif()
