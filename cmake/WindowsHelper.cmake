# Windows programs that run beside the modules: test fixtures, stand-in hosts
# and the benchmark's plain-C program.
#
#   add_windows_helper(<target> EXECUTABLE|SHARED <sources>...
#                      [OUTPUT_DIRECTORY <dir>] [LIBRARIES <libs>...] [WMAIN])
#
# OUTPUT_DIRECTORY defaults to <build>/test-helpers; the file lands there with
# every generator (no per-configuration folder). WMAIN: the entry point is
# wmain. Compiler flags per compiler: MSVC warnings and UTF-8 sources (the C
# runtime is the static one for the whole build); GCC (mingw-w64) warnings and
# a static link, so that the program needs no runtime DLL beside it.

function(add_windows_helper target kind)
  cmake_parse_arguments(PARSE_ARGV 2 HELPER "WMAIN" "OUTPUT_DIRECTORY" "LIBRARIES")
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${target} ${HELPER_UNPARSED_ARGUMENTS})
  elseif(kind STREQUAL "SHARED")
    add_library(${target} SHARED ${HELPER_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    message(FATAL_ERROR "add_windows_helper(${target}): EXECUTABLE or SHARED, not ${kind}")
  endif()
  if(NOT HELPER_OUTPUT_DIRECTORY)
    set(HELPER_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-helpers")
  endif()
  # A DLL is a RUNTIME output on Windows, as an executable is.
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${HELPER_OUTPUT_DIRECTORY}$<0:>"
    CXX_STANDARD 17
    CXX_STANDARD_REQUIRED ON)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
  target_link_libraries(${target} PRIVATE ${HELPER_LIBRARIES})

  if(MSVC)
    target_compile_options(${target} PRIVATE /W3 /utf-8 $<$<COMPILE_LANGUAGE:CXX>:/EHsc>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_link_options(${target} PRIVATE -static)
    if(HELPER_WMAIN)
      target_link_options(${target} PRIVATE -municode)
    endif()
  endif()
endfunction()
