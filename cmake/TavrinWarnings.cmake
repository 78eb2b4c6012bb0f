# Our own sources (src/, host/, tests/, bench/) build with JUCE's recommended warnings, and with
# TAVRIN_WERROR fail on any; JUCE's module sources and the generated binary data build without our flags, and JUCE's
# headers are system headers (cmake/TavrinJuce.cmake), so JUCE's own warnings neither show nor fail.
option(TAVRIN_WERROR "Treat warnings in our own sources as errors" ON)

add_library(tavrin_warnings INTERFACE)
target_link_libraries(tavrin_warnings INTERFACE juce::juce_recommended_warning_flags)
if(TAVRIN_WERROR)
    target_compile_options(tavrin_warnings INTERFACE -Werror)
endif()

# For a target that also compiles JUCE's sources (the plug-in's wrappers): the flags go on our
# files only.
function(tavrin_warnings_on_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS
        "$<TARGET_PROPERTY:tavrin_warnings,INTERFACE_COMPILE_OPTIONS>;$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
endfunction()
