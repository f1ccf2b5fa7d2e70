# Bundled fonts and the icon font: pinned npm packages installed at configure
# time into the build tree (never into the source tree), then compiled into
# qkapp's resources under :/fonts/. Licence files ship under :/assets/fonts/.
set(QK_FONTS_SRC ${CMAKE_SOURCE_DIR}/assets/fonts)
set(QK_FONTS_NPM ${CMAKE_BINARY_DIR}/fonts-npm)
include(${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake)
qk_npm_ci(fonts ${QK_FONTS_SRC} ${QK_FONTS_NPM} ${QK_FONTS_NPM}/node_modules/lucide-static/font/lucide.ttf)

# Qt 6.4 cannot switch OpenType features on, so the features the text styles
# need are frozen into copies at build time (cmake/freeze_font_features.py):
# Inter, the interface font, with its "cv11" and "ss01" alternates as its
# default glyphs; "Inter Tabular", Inter with tabular figures ("tnum"),
# which number text draws in whenever Inter is the numbers font; and "Inter UI
# Tabular", the interface font with tabular figures too. The four
# monospaced number fonts have no "tnum" (their figures are tabular already)
# and ship as they are.
set(QK_FONTTOOLS_PYTHON "" CACHE FILEPATH "A Python 3 with fontTools (python3-fonttools)")
if(NOT QK_FONTTOOLS_PYTHON)
  find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
    execute_process(COMMAND ${candidate} -c "import fontTools"
                    RESULT_VARIABLE has_fonttools OUTPUT_QUIET ERROR_QUIET)
    if(has_fonttools EQUAL 0)
      set(QK_FONTTOOLS_PYTHON ${candidate} CACHE FILEPATH "A Python 3 with fontTools (python3-fonttools)" FORCE)
      break()
    endif()
  endforeach()
  if(NOT QK_FONTTOOLS_PYTHON)
    message(FATAL_ERROR "fonts: no Python 3 with fontTools (install python3-fonttools)")
  endif()
endif()
set(QK_FONT_FREEZER ${CMAKE_SOURCE_DIR}/cmake/freeze_font_features.py)
set(QK_FONTS_FROZEN ${CMAKE_BINARY_DIR}/fonts-frozen)

set(QK_FONT_FILES)
set(QK_FONT_MODULES ${QK_FONTS_NPM}/node_modules/@expo-google-fonts)
# dir:package:stem:frozen features:family of the copy
foreach(entry "Inter:inter:Inter:cv11,ss01:" "InterTabular:inter:Inter:tnum:Inter Tabular"
              "InterUITabular:inter:Inter:cv11,ss01,tnum:Inter UI Tabular"
              "JetBrainsMono:jetbrains-mono:JetBrainsMono::"
              "IBMPlexMono:ibm-plex-mono:IBMPlexMono::" "RobotoMono:roboto-mono:RobotoMono::"
              "SourceCodePro:source-code-pro:SourceCodePro::")
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 dir)
  list(GET parts 1 pkg)
  list(GET parts 2 stem)
  list(GET parts 3 features)
  list(GET parts 4 family)
  string(REPLACE " " "" outStem "${family}")
  if(NOT outStem)
    set(outStem ${stem})
  endif()
  foreach(w "400Regular" "500Medium" "600SemiBold" "700Bold")
    set(f ${QK_FONT_MODULES}/${pkg}/${w}/${stem}_${w}.ttf)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "fonts: missing ${f}")
    endif()
    if(features)
      set(out ${QK_FONTS_FROZEN}/${dir}/${outStem}_${w}.ttf)
      set(familyArgs)
      if(family)
        set(familyArgs --family "${family}")
      endif()
      add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QK_FONTS_FROZEN}/${dir}
        COMMAND ${QK_FONTTOOLS_PYTHON} ${QK_FONT_FREEZER} --features ${features} ${familyArgs} ${f} ${out}
        DEPENDS ${f} ${QK_FONT_FREEZER}
        COMMENT "fonts: ${outStem}_${w} with ${features}"
        VERBATIM)
      set(f ${out})
    endif()
    set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${dir}/${outStem}_${w}.ttf)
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
