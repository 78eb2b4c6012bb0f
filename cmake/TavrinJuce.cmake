# JUCE's module targets carry their own sources, so every target that links one compiles that
# module again with the target's own settings. Here the modules are compiled once, explicitly, in
# three small libraries, and the module targets keep only their settings (include folders,
# definitions, system libraries):
#
#   tavrin_juce          every module we use except juce_events and juce_audio_processors
#   tavrin_juce_plugin   those two as the plug-in ships them: no plug-in hosting, no modal loops
#   tavrin_juce_host     those two for the headless host and the tests: LV2 and VST3 hosting, and
#                        modal loops in juce_events (the host pumps messages while a plug-in loads)
#
# Only the two modules that change with those settings are built twice, and JUCE's own sources
# are compiled without our warning flags. JUCE's headers are system headers to our code.

set(TAVRIN_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp)

foreach(module IN LISTS TAVRIN_JUCE_MODULES)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    set(TAVRIN_JUCE_SOURCES_${module} ${sources})
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
    get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
    if(includes)
        set_property(TARGET ${module} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includes})
    endif()
endforeach()
foreach(headers juce_vst3_headers juce_lilv_headers)
    get_target_property(includes ${headers} INTERFACE_INCLUDE_DIRECTORIES)
    set_property(TARGET ${headers} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${includes})
endforeach()

# The settings every JUCE source and every source of ours compile with.
add_library(tavrin_juce_config INTERFACE)
list(TRANSFORM TAVRIN_JUCE_MODULES PREPEND juce:: OUTPUT_VARIABLE module_targets)
target_link_libraries(tavrin_juce_config INTERFACE
    ${module_targets} juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS PkgConfig::CODECS)  # Debian unbundles these
target_compile_definitions(tavrin_juce_config INTERFACE
    JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=1 JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_OGGVORBIS=1 JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0)

add_library(tavrin_juce STATIC)
foreach(module IN LISTS TAVRIN_JUCE_MODULES)
    if(NOT module MATCHES "^(juce_events|juce_audio_processors)$")
        target_sources(tavrin_juce PRIVATE ${TAVRIN_JUCE_SOURCES_${module}})
    endif()
endforeach()
target_link_libraries(tavrin_juce PUBLIC tavrin_juce_config)

add_library(tavrin_juce_plugin STATIC
    ${TAVRIN_JUCE_SOURCES_juce_events} ${TAVRIN_JUCE_SOURCES_juce_audio_processors})
target_link_libraries(tavrin_juce_plugin PUBLIC tavrin_juce)

# Modal loops and plug-in hosting are separate libraries: the hosting code shows its menus
# without a modal loop, as juce_gui_basics is built without them.
add_library(tavrin_juce_host_events STATIC ${TAVRIN_JUCE_SOURCES_juce_events})
target_compile_definitions(tavrin_juce_host_events PUBLIC JUCE_MODAL_LOOPS_PERMITTED=1)
target_link_libraries(tavrin_juce_host_events PUBLIC tavrin_juce)

add_library(tavrin_juce_host STATIC ${TAVRIN_JUCE_SOURCES_juce_audio_processors})
target_compile_definitions(tavrin_juce_host PUBLIC JUCE_PLUGINHOST_LV2=1 JUCE_PLUGINHOST_VST3=1)
# What links it links tavrin_juce_host_events too: linked here, its modal-loop setting would
# reach the hosting code's own sources.
target_link_libraries(tavrin_juce_host PUBLIC tavrin_juce)
