# JUCE compiled once, as a static library with the host's module options.
add_library(zolv_juce STATIC)

target_link_libraries(zolv_juce
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
        juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
        juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::ZOLV_CODECS
        PkgConfig::ZOLV_FFTW)

target_compile_definitions(zolv_juce PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_AU=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    FST2VST=1
    FST_DONT_DEPRECATE_UNKNOWN=1)

# The VST2 interface comes from Debian's fst-dev through a small mapping folder of ours.
target_include_directories(zolv_juce PUBLIC ${CMAKE_SOURCE_DIR}/third_party/vst2-fst)

# fst's #warning lines cannot be silenced by pragma on gcc 12; the listener false positives neither.
target_compile_options(zolv_juce PRIVATE -w)

# Consumers see JUCE's headers with exactly the definitions and include folders it was built with.
target_include_directories(zolv_juce INTERFACE
    $<TARGET_PROPERTY:zolv_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zolv_juce INTERFACE
    $<TARGET_PROPERTY:zolv_juce,COMPILE_DEFINITIONS>)

set_target_properties(zolv_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
