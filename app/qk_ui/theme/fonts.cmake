# Bundled fonts and the icon font: pinned npm packages installed at configure
# time into the build tree (never into the source tree), then compiled into
# qkapp's resources under :/fonts/. Licence files ship under :/assets/fonts/.
set(QK_FONTS_SRC ${CMAKE_SOURCE_DIR}/assets/fonts)
set(QK_FONTS_NPM ${CMAKE_BINARY_DIR}/fonts-npm)
include(${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake)
qk_npm_ci(fonts ${QK_FONTS_SRC} ${QK_FONTS_NPM} ${QK_FONTS_NPM}/node_modules/lucide-static/font/lucide.ttf)

set(QK_FONT_FILES)
set(QK_FONT_MODULES ${QK_FONTS_NPM}/node_modules/@expo-google-fonts)
foreach(entry "Inter:inter:Inter" "JetBrainsMono:jetbrains-mono:JetBrainsMono"
              "IBMPlexMono:ibm-plex-mono:IBMPlexMono" "RobotoMono:roboto-mono:RobotoMono"
              "SourceCodePro:source-code-pro:SourceCodePro")
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 dir)
  list(GET parts 1 pkg)
  list(GET parts 2 stem)
  foreach(w "400Regular" "500Medium" "600SemiBold" "700Bold")
    set(f ${QK_FONT_MODULES}/${pkg}/${w}/${stem}_${w}.ttf)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "fonts: missing ${f}")
    endif()
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${dir}/${stem}_${w}.ttf)
    list(APPEND QK_FONT_FILES ${f})
  endforeach()
endforeach()
set(QK_LUCIDE_TTF ${QK_FONTS_NPM}/node_modules/lucide-static/font/lucide.ttf)
set_source_files_properties(${QK_LUCIDE_TTF} PROPERTIES QT_RESOURCE_ALIAS Lucide/lucide.ttf)
list(APPEND QK_FONT_FILES ${QK_LUCIDE_TTF})

qt_add_resources(qkapp "qk_fonts" PREFIX "/fonts" FILES ${QK_FONT_FILES})

file(GLOB QK_FONT_LICENCES RELATIVE ${CMAKE_SOURCE_DIR}
     ${QK_FONTS_SRC}/*/OFL.txt ${QK_FONTS_SRC}/Lucide/LICENSE)
set(QK_FONT_LICENCE_FILES)
foreach(rel ${QK_FONT_LICENCES})
  set(abs ${CMAKE_SOURCE_DIR}/${rel})
  set_source_files_properties(${abs} PROPERTIES QT_RESOURCE_ALIAS ${rel})
  list(APPEND QK_FONT_LICENCE_FILES ${abs})
endforeach()
qt_add_resources(qkapp "qk_font_licences" PREFIX "/" FILES ${QK_FONT_LICENCE_FILES})
