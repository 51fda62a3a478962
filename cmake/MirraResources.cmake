# The three embedded resource tables: FontData (the seven Barlow faces), LogoData (the SVG logos)
# and PanelData (the panel art and its layout document). Nothing is read from disk at run time.

# The fonts come from npm (scripts/setup.sh runs `npm ci` in resources/fonts); they are copied
# under the names the program looks them up by.
set(mirra_font_packages ${PROJECT_SOURCE_DIR}/resources/fonts/node_modules/@expo-google-fonts)
set(mirra_fonts
    "barlow/700Bold/Barlow_700Bold.ttf=Barlow-Bold.ttf"
    "barlow/400Regular/Barlow_400Regular.ttf=Barlow-Regular.ttf"
    "barlow/600SemiBold/Barlow_600SemiBold.ttf=Barlow-SemiBold.ttf"
    "barlow-condensed/900Black/BarlowCondensed_900Black.ttf=BarlowCondensed-Black.ttf"
    "barlow-condensed/700Bold/BarlowCondensed_700Bold.ttf=BarlowCondensed-Bold.ttf"
    "barlow-condensed/400Regular/BarlowCondensed_400Regular.ttf=BarlowCondensed-Regular.ttf"
    "barlow-condensed/600SemiBold/BarlowCondensed_600SemiBold.ttf=BarlowCondensed-SemiBold.ttf")

set(mirra_font_files)
foreach(entry IN LISTS mirra_fonts)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    if(NOT EXISTS ${mirra_font_packages}/${source})
        message(FATAL_ERROR "Font ${mirra_font_packages}/${source} is missing: run scripts/setup.sh")
    endif()
    configure_file(${mirra_font_packages}/${source} ${CMAKE_BINARY_DIR}/resources/fonts/${name} COPYONLY)
    list(APPEND mirra_font_files ${CMAKE_BINARY_DIR}/resources/fonts/${name})
endforeach()

# The art arrives without edits here: every file in the folder is embedded.
file(GLOB mirra_logo_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/logos/*.svg)
file(GLOB mirra_panel_files CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/panel/*.png
    ${PROJECT_SOURCE_DIR}/resources/panel/*.jpg
    ${PROJECT_SOURCE_DIR}/resources/panel/*.json)
list(SORT mirra_logo_files)
list(SORT mirra_panel_files)

# juceaide only reruns when the list of files changes; a file re-rendered under the same name
# has to reconfigure so the table picks up the new bytes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mirra_logo_files} ${mirra_panel_files})

juce_add_binary_data(MirraFontData HEADER_NAME FontData.h NAMESPACE FontData SOURCES ${mirra_font_files})
juce_add_binary_data(MirraLogoData HEADER_NAME LogoData.h NAMESPACE LogoData SOURCES ${mirra_logo_files})
juce_add_binary_data(MirraPanelData HEADER_NAME PanelData.h NAMESPACE PanelData SOURCES ${mirra_panel_files})

foreach(table MirraFontData MirraLogoData MirraPanelData)
    set_target_properties(${table} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endforeach()
