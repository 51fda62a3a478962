# The shared code target MIRRA46 holds every line of product code and the one JUCE copy of the
# plug-in; the VST3 (JUCE's client), the CLAP (our own layer in clap/) and the tests above the
# engine all link it. The engine's objects come from engine/ (mirra_engine_code).

juce_add_plugin(MIRRA46
    PRODUCT_NAME "MIRRA-46"
    COMPANY_NAME "Tavrin DSP"
    COMPANY_WEBSITE "https://tavrin-dsp.example"
    VERSION 1.0.1
    PLUGIN_MANUFACTURER_CODE Tvrn
    PLUGIN_CODE Mr46
    FORMATS VST3
    VST3_CATEGORIES Fx Dynamics
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# A sanitizer build runs the unit tests only; the bundle it would make is never loaded.
if(MIRRA_SANITIZE)
    set_target_properties(MIRRA46_VST3 PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

file(GLOB_RECURSE MIRRA_PRODUCT_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/core/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp
    ${PROJECT_SOURCE_DIR}/browser/*.cpp
    ${PROJECT_SOURCE_DIR}/online/*.cpp)

mirra_compile_units(mirra_product_units ${MIRRA_PRODUCT_SOURCES})
target_sources(MIRRA46 PRIVATE ${mirra_product_units})

include(${CMAKE_CURRENT_LIST_DIR}/MirraResources.cmake)
target_include_directories(MIRRA46 PUBLIC ${PROJECT_SOURCE_DIR})

target_compile_definitions(MIRRA46 PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

target_link_libraries(MIRRA46
    PRIVATE
        mirra_engine_code
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_gui_extra
    PUBLIC
        MirraFontData
        MirraLogoData
        MirraPanelData
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Consumers outside JUCE's own wrappers (the CLAP layer, tests, benchmarks) need the module
# headers and the same configuration macros as the shared code.
function(mirra_use_shared_code target)
    target_link_libraries(${target} PRIVATE MIRRA46)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:MIRRA46,INCLUDE_DIRECTORIES>)
endfunction()
