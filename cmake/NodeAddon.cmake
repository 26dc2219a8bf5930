# Node-API addon modules for each platform:
#   node_addon_api          INTERFACE target: Node-API C headers, node-addon-api
#   nlohmann_json_headers   INTERFACE target: nlohmann/json
#   add_node_addon(<target> [TEST_HELPER] [PACKAGE <folder>] <sources>...)
#
# Linux (simulation): <target>.node in the top of the build tree, linked to
#   win32sim with RPATH $ORIGIN; Node-API symbols stay undefined and are
#   resolved from the node process when it loads the module.
# Windows: <target>.node takes Node-API from a delay-load import library for
#   "node.exe" and a notify hook that points the loader at the module of this
#   process that really exports Node-API (node.exe, a renamed copy, or an
#   application with node.dll beside it). Only system DLLs are imported and
#   the only export is the registration pointer; a copy goes to the npm
#   package's <folder>/prebuilds/win32-x64/, where its loader finds it.
# TEST_HELPER: a module that only tests load, in <build>/test-helpers and in
#   no package.

set(NODE_API_HEADERS_DIR "${PROJECT_SOURCE_DIR}/node_modules/node-api-headers"
    CACHE PATH "node-api-headers package (include/, def/)")
set(NODE_ADDON_API_DIR "${PROJECT_SOURCE_DIR}/node_modules/node-addon-api"
    CACHE PATH "node-addon-api package (napi.h)")

foreach(_file "${NODE_API_HEADERS_DIR}/include/node_api.h" "${NODE_ADDON_API_DIR}/napi.h")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "${_file} is missing; run npm ci (or scripts/setup.sh)")
  endif()
endforeach()

add_library(node_addon_api INTERFACE)
target_include_directories(node_addon_api INTERFACE
  "${NODE_API_HEADERS_DIR}/include"
  "${NODE_ADDON_API_DIR}"
  "${PROJECT_SOURCE_DIR}/addon-common")
# The switches of node-addon-api, for every source of each target that links
# this one: its inline functions differ by them and a binary keeps one
# definition of each, so none may be set in a header or a single source.
# NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS: a Node-API call that fails because
# the environment is going away (a Worker terminated or calling
# process.exit(), the process exiting) still gives a Napi::Error for the
# module to catch; without it node-addon-api's Error constructor calls
# napi_fatal_error there ("Error::Error napi_define_properties") and the
# process aborts.
target_compile_definitions(node_addon_api INTERFACE
  NAPI_VERSION=8
  NAPI_CPP_EXCEPTIONS
  NODE_ADDON_API_DISABLE_DEPRECATED
  NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS)

# nlohmann/json: the package's CMake config where there is one, else a header
# folder given by NLOHMANN_JSON_INCLUDE_DIR. A cross build must not see the
# build machine's /usr/include, so the headers are copied into the build tree.
add_library(nlohmann_json_headers INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 CONFIG QUIET)
endif()
if(nlohmann_json_FOUND)
  target_link_libraries(nlohmann_json_headers INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp
    PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH
    DOC "Folder that holds nlohmann/json.hpp")
  if(NOT NLOHMANN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found; set NLOHMANN_JSON_INCLUDE_DIR")
  endif()
  if(CMAKE_CROSSCOMPILING)
    file(COPY "${NLOHMANN_JSON_INCLUDE_DIR}/nlohmann"
         DESTINATION "${CMAKE_BINARY_DIR}/third-party/include")
    target_include_directories(nlohmann_json_headers SYSTEM INTERFACE
      "${CMAKE_BINARY_DIR}/third-party/include")
  else()
    target_include_directories(nlohmann_json_headers SYSTEM INTERFACE
      "${NLOHMANN_JSON_INCLUDE_DIR}")
  endif()
endif()

if(WIN32)
  set(_node_api_def "${NODE_API_HEADERS_DIR}/def/node_api.def")
  if(MSVC)
    set(_node_api_implib "${CMAKE_BINARY_DIR}/node_api.lib")
    add_custom_command(OUTPUT "${_node_api_implib}"
      COMMAND "${CMAKE_AR}" /nologo "/def:${_node_api_def}" "/out:${_node_api_implib}" /machine:x64
      DEPENDS "${_node_api_def}"
      COMMENT "Import library for node.exe (Node-API)"
      VERBATIM)
  else()
    if(NOT CMAKE_DLLTOOL)
      find_program(CMAKE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
    endif()
    # -y: a delay-load import library, resolved on first call by
    # __delayLoadHelper2 (libmingwex) with the hook in addon-common/node_host_hook.cpp.
    set(_node_api_implib "${CMAKE_BINARY_DIR}/libnode_api_delay.a")
    add_custom_command(OUTPUT "${_node_api_implib}"
      COMMAND "${CMAKE_DLLTOOL}" -m i386:x86-64 -d "${_node_api_def}" -y "${_node_api_implib}"
      DEPENDS "${_node_api_def}"
      COMMENT "Delay-load import library for node.exe (Node-API)"
      VERBATIM)
  endif()
  add_custom_target(node_api_implib DEPENDS "${_node_api_implib}")
  add_library(node_api_import STATIC IMPORTED)
  set_target_properties(node_api_import PROPERTIES IMPORTED_LOCATION "${_node_api_implib}")
  add_dependencies(node_api_import node_api_implib)
endif()

function(add_node_addon target)
  cmake_parse_arguments(PARSE_ARGV 1 ADDON "TEST_HELPER" "PACKAGE" "")
  add_library(${target} MODULE ${ADDON_UNPARSED_ARGUMENTS})
  set(_output "${CMAKE_BINARY_DIR}")
  if(ADDON_TEST_HELPER)
    set(_output "${CMAKE_BINARY_DIR}/test-helpers")
  endif()
  target_link_libraries(${target} PRIVATE node_addon_api)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".node"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # Module code is written against the wide-character Win32 API, here and in
  # the simulation alike.
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

  if(WIN32)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/addon-common/node_host_hook.cpp")
    target_link_libraries(${target} PRIVATE node_api_import)
    # The generator expression keeps multi-config generators from adding a
    # per-configuration folder.
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${_output}$<0:>")
    if(MSVC)
      target_compile_options(${target} PRIVATE /EHsc /utf-8 /W3)
      target_link_libraries(${target} PRIVATE delayimp)
      target_link_options(${target} PRIVATE /DELAYLOAD:node.exe)
    else()
      # The same bytes from any checkout: file names relative to the source
      # and build trees (__FILE__ in the registration, assertions), and no
      # link time in the PE header. The build tree's map comes last, so it
      # wins where the build tree lies inside the source tree.
      target_compile_options(${target} PRIVATE -Wall -Wextra
        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
        "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
      # -static: no libstdc++/libgcc/libwinpthread DLLs beside the module.
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
        "LINKER:--no-insert-timestamp"
        $<$<OR:$<CONFIG:Release>,$<CONFIG:MinSizeRel>>:-s>)
    endif()
    if(NOT ADDON_TEST_HELPER)
      if(NOT ADDON_PACKAGE)
        message(FATAL_ERROR "add_node_addon(${target}): PACKAGE <folder> is missing")
      endif()
      set(_prebuilds "${PROJECT_SOURCE_DIR}/${ADDON_PACKAGE}/prebuilds/win32-x64")
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_prebuilds}"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:${target}>" "${_prebuilds}/"
        VERBATIM)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_link_libraries(${target} PRIVATE win32sim)
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${PROJECT_SOURCE_DIR}/build-support/linux/node_addon.map")
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${_output}"
      LINK_DEPENDS "${PROJECT_SOURCE_DIR}/build-support/linux/node_addon.map"
      BUILD_WITH_INSTALL_RPATH ON
      INSTALL_RPATH "\$ORIGIN")
  endif()
endfunction()
