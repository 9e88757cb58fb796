# The loadable module Velmo.aaxplugin: a shared object made of the whole of the plug-in's static
# libraries. Whole-archive linking keeps every object file, including those that nothing refers to
# by name (the load-time entry, the registration, the embedded resources). Only the seven ACF entry
# points are exported, and every symbol must resolve at link time.
set(velmo_module_libraries velmo_plugin velmo_editor velmo_iplug_api velmo_igraphics velmo_iplug velmo_aax velmo_dsp
                           velmo_win)
if(TARGET velmo_resources)
  list(APPEND velmo_module_libraries velmo_resources)
endif()

set(velmo_module_source ${CMAKE_CURRENT_BINARY_DIR}/VelmoModule.cpp)
file(CONFIGURE OUTPUT ${velmo_module_source} CONTENT "// The module is its libraries, taken in whole.\n")
add_library(Velmo.aaxplugin MODULE ${velmo_module_source})
set_target_properties(Velmo.aaxplugin PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME Velmo.aaxplugin)

# Each archive is taken whole exactly once, ahead of the plain link that brings the libraries' own
# dependencies (system libraries) and rebuilds the module when an archive changes. CMake's
# WHOLE_ARCHIVE link feature would repeat the archives that link each other (the framework and its
# graphics layer) and so define their symbols twice.
set(velmo_module_archives)
foreach(library ${velmo_module_libraries})
  list(APPEND velmo_module_archives $<TARGET_FILE:${library}>)
endforeach()
set(velmo_module_exports ${CMAKE_CURRENT_SOURCE_DIR}/module.exports)
target_link_options(Velmo.aaxplugin PRIVATE LINKER:--whole-archive ${velmo_module_archives} LINKER:--no-whole-archive
                    LINKER:--no-undefined LINKER:--version-script=${velmo_module_exports})
target_link_libraries(Velmo.aaxplugin PRIVATE ${velmo_module_libraries})
set_target_properties(Velmo.aaxplugin PROPERTIES LINK_DEPENDS ${velmo_module_exports})
