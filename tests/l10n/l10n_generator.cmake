# The catalogue generator test runs the generator on small broken language
# files; it needs the interpreter and the script's path.
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)  # tomllib
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/l10n_generator_test.cpp PROPERTIES
  COMPILE_DEFINITIONS "QK_PYTHON3=\"${Python3_EXECUTABLE}\";QK_L10N_GENERATOR=\"${CMAKE_SOURCE_DIR}/cmake/gen_l10n.py\"")

# Every text in the catalogue: no Chinese string literal in the sources.
add_test(NAME Catalogue.NoTextOutsideTheCatalogue
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/inline_texts_check.py
                 ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/runner)
