# Text catalogue: the classes are generated from the per-language files at
# build time; the generator stops the build when either language lacks a
# key, an argument or a country.
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)  # tomllib

set(QK_L10N_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QK_L10N_GENERATOR ${CMAKE_SOURCE_DIR}/cmake/gen_l10n.py)
set(QK_L10N_GEN_ROOT ${CMAKE_CURRENT_BINARY_DIR}/l10n_gen)
set(QK_L10N_HEADER ${QK_L10N_GEN_ROOT}/l10n/app_localizations.h)
set(QK_L10N_SOURCE ${QK_L10N_GEN_ROOT}/l10n/app_localizations.cpp)
set(QK_L10N_INPUTS
    ${QK_L10N_DIR}/en.toml
    ${QK_L10N_DIR}/zh_Hant.toml
    ${QK_L10N_DIR}/country_codes.txt)
file(MAKE_DIRECTORY ${QK_L10N_GEN_ROOT}/l10n)

add_custom_command(
  OUTPUT ${QK_L10N_HEADER} ${QK_L10N_SOURCE}
  COMMAND Python3::Interpreter ${QK_L10N_GENERATOR}
          --en ${QK_L10N_DIR}/en.toml
          --zh-hant ${QK_L10N_DIR}/zh_Hant.toml
          --country-codes ${QK_L10N_DIR}/country_codes.txt
          --header ${QK_L10N_HEADER}
          --source ${QK_L10N_SOURCE}
  DEPENDS ${QK_L10N_GENERATOR} ${QK_L10N_INPUTS}
  COMMENT "Generating the text catalogue"
  VERBATIM)

target_sources(qkapp PRIVATE ${QK_L10N_HEADER} ${QK_L10N_SOURCE})
set_source_files_properties(${QK_L10N_HEADER} ${QK_L10N_SOURCE} PROPERTIES SKIP_AUTOMOC ON)
target_include_directories(qkapp PUBLIC ${QK_L10N_GEN_ROOT})
