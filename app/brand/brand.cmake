# The brand pack: parsed with toml++ (kept private to qkapp) and shipped as a
# Qt resource, :/assets/brand/orlix-demo/brand.toml.
find_package(tomlplusplus REQUIRED)
target_link_libraries(qkapp PRIVATE tomlplusplus::tomlplusplus)

set(QK_BRAND_PACK_FILE ${CMAKE_SOURCE_DIR}/assets/brand/orlix-demo/brand.toml)
set_source_files_properties(${QK_BRAND_PACK_FILE} PROPERTIES
                            QT_RESOURCE_ALIAS assets/brand/orlix-demo/brand.toml)
qt_add_resources(qkapp "qk_brand_pack" PREFIX "/" FILES ${QK_BRAND_PACK_FILE})
