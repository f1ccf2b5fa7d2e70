# The chart page: our page files plus the pinned chart engine from npm,
# installed at configure time into the build tree from the committed lock
# file, then compiled into qkapp's resources under :/assets/chart/. The
# engine's licence files go under :/assets/chart/klinechart/ for the licence list.
set(QK_CHART_SRC ${CMAKE_SOURCE_DIR}/assets/chart)
set(QK_CHART_NPM ${CMAKE_BINARY_DIR}/chart-npm)
set(QK_KLINE ${QK_CHART_NPM}/node_modules/klinecharts)
include(${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake)
qk_npm_ci("chart page" ${QK_CHART_SRC} ${QK_CHART_NPM} ${QK_KLINE}/dist/umd/klinecharts.min.js)

set(QK_CHART_FILES)
foreach(f host.html host.css host.js host_indicators.js)
  set_source_files_properties(${QK_CHART_SRC}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
  list(APPEND QK_CHART_FILES ${QK_CHART_SRC}/${f})
endforeach()
foreach(entry "dist/umd/klinecharts.min.js:klinecharts.min.js" "LICENSE:klinechart/LICENSE"
              "NOTICE:klinechart/NOTICE"
              "licenses/LICENSE-lightweight-charts:klinechart/LICENSE-lightweight-charts")
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 from)
  list(GET parts 1 alias)
  if(NOT EXISTS ${QK_KLINE}/${from})
    message(FATAL_ERROR "chart page: missing ${QK_KLINE}/${from}")
  endif()
  set_source_files_properties(${QK_KLINE}/${from} PROPERTIES QT_RESOURCE_ALIAS ${alias})
  list(APPEND QK_CHART_FILES ${QK_KLINE}/${from})
endforeach()
qt_add_resources(qkapp "qk_chart_page" PREFIX "/assets/chart" FILES ${QK_CHART_FILES})
