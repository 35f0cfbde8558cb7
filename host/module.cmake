# The VST3 side of host/: the adapters between the ABI (vst3/) and the plain framework
# layer, the processing call, and the module binary in its bundle.
#
#   vexa_vst3_adapters  static library: factory, instance, view (with the editor's platform
#                       window and its run-loop link), processing call, stream adapter.
#                       Tests link it to drive the plain classes directly.
#   vexa_module         the module VexaTintrel.so inside ${VEXA_BUNDLE_DIR}; exports only
#                       GetPluginFactory, InitDll, ExitDll, ModuleEntry, ModuleExit.

add_library(vexa_vst3_adapters STATIC
  ${CMAKE_CURRENT_LIST_DIR}/class_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/component_handler_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/editor_run_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_byte_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processing_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vst3_convert.cpp)
target_link_libraries(vexa_vst3_adapters PUBLIC vexa_framework vexa_vst3 vexa_gui_window)
set_target_properties(vexa_vst3_adapters PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(STATUS "vexa_module: only the Linux bundle is described here")
  return()
endif()

# NAME.vst3/Contents/<machine>-linux/NAME.so
set(VEXA_MODULE_ARCH_DIR ${VEXA_BUNDLE_DIR}/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux)
set(VEXA_MODULE_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/module_exports.map)

add_library(vexa_module MODULE
  ${CMAKE_CURRENT_LIST_DIR}/module_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_entry_linux.cpp)
target_link_libraries(vexa_module PRIVATE vexa_vst3_adapters vexa_plugin)
set_target_properties(vexa_module PROPERTIES
  OUTPUT_NAME VexaTintrel
  PREFIX ""
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${VEXA_MODULE_ARCH_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LINK_DEPENDS ${VEXA_MODULE_EXPORTS})
# The version script leaves exactly the five entry points global; symbols pulled in from
# static libraries stay local as well. libstdc++ and libgcc are the system's shared ones,
# as every Debian host uses them.
target_link_options(vexa_module PRIVATE
  -Wl,--version-script=${VEXA_MODULE_EXPORTS}
  -Wl,--exclude-libs,ALL)
if(VEXA_SANITIZE STREQUAL "")
  # Every symbol must resolve at link time, not at a host's dlopen.
  target_link_options(vexa_module PRIVATE -Wl,-z,defs)
endif()
