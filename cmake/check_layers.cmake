# The build keeps the layers: every #include of ours, checked against the table below.
#
#   cmake -DROOT=<source tree> -P check_layers.cmake
#
# Each source file belongs to the layer of its folder (the longest folder below wins:
# framework/vst3/x.h is in framework/vst3, not in framework). A file may include headers of
# its own layer and of the layers (or single headers) its row names; tests/ and bench/ are
# not checked and may include anything. A quoted include must be written from the tree's
# root ("dsp/core/base_filter.h"), so every one of them can be checked. Any breach is
# listed and the script fails.
#
# Some system headers belong to one layer as well: a format's headers from a system
# package (LV2's <lv2/...>, from lv2-dev) may be included only by that format's adapters.

cmake_minimum_required(VERSION 3.20)

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_layers: pass -DROOT=<source tree>")
endif()

# Layers, longest folder first.
set(layers framework/vst3 framework/clap framework/lv2 gui/platform dsp vst3 clap framework gui resources plugin hosting cli)
set(unchecked tests bench)

# What each layer may include besides itself.
set(allowed_dsp "")
set(allowed_vst3 "")
set(allowed_clap "")
set(allowed_resources "")
set(allowed_gui "")
set(allowed_gui/platform gui)
set(allowed_framework gui/editor_host.h dsp/core/vector_passes.h)
set(allowed_framework/vst3 framework vst3 gui gui/platform dsp)
set(allowed_framework/clap framework clap gui gui/platform dsp)
set(allowed_framework/lv2 framework gui gui/platform dsp)
set(allowed_plugin framework dsp gui resources)
set(allowed_hosting vst3 clap)
set(allowed_cli hosting vst3 clap)

# System header folders that belong to a layer, and the layer.
set(owned_headers lv2)
set(owner_lv2 framework/lv2)

function(layer_of path out)
  foreach(layer IN LISTS layers unchecked)
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(breaches "")
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    layer_of("${source}" own)
    if(NOT own STREQUAL layer)
      continue()  # belongs to a deeper layer, checked there
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parts "${line}")
      list(GET parts 0 quote)
      list(GET parts 1 target)
      layer_of("${target}" theirs)
      if(theirs STREQUAL "")
        if(quote STREQUAL "\"")
          list(APPEND breaches "${source}: \"${target}\" is not written from the tree's root")
          continue()
        endif()
        # A system header; some belong to one layer.
        foreach(folder IN LISTS owned_headers)
          string(LENGTH "${folder}/" n)
          string(SUBSTRING "${target}" 0 ${n} head)
          if(head STREQUAL "${folder}/" AND NOT own STREQUAL "${owner_${folder}}")
            list(APPEND breaches "${source}: only ${owner_${folder}}/ may include <${target}>")
          endif()
        endforeach()
        continue()
      endif()
      if(theirs STREQUAL own)
        continue()
      endif()
      set(row ${allowed_${own}})
      if(theirs IN_LIST row OR target IN_LIST row)
        continue()
      endif()
      if("${row}" STREQUAL "")
        set(row "nothing else")
      endif()
      string(REPLACE ";" ", " row "${row}")
      list(APPEND breaches "${source}: ${own}/ may not include \"${target}\" (it may include: ${row})")
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no sources found under ${ROOT}")
endif()
if(breaches)
  list(LENGTH breaches n)
  string(REPLACE ";" "\n  " listed "${breaches}")
  message(FATAL_ERROR "check_layers: ${n} include(s) cross the layers:\n  ${listed}")
endif()
message(STATUS "check_layers: ${checked} files keep the layers")
