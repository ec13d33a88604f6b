# KLU, SuiteSparse's sparse LU for circuit and network matrices, as the one
# target windflow::klu; the code includes <klu.h>.
#
#   include(cmake/klu.cmake)
#   target_link_libraries(windflow_core PUBLIC windflow::klu)
#   windflow_install_klu(.)        # Windows: the DLLs and their licences
#
# Linux: Debian's libsuitesparse-dev (headers in /usr/include/suitesparse),
# libklu.so linked; the installed programs then need the runtime package
# libklu1, which brings libamd2, libbtf1, libcolamd2 and libsuitesparseconfig5.
#
# Windows (the MinGW-w64 cross-build): the sources vendored in
# third_party/suitesparse, built as DLLs into the build folder beside the
# programs, so they run there under Wine as they will from the ZIP.
#
# The browser build (emscripten, web/) compiles the vendored sources with emcc
# into static libraries linked into the page's engine.
#
# -DWINDFLOW_VENDORED_KLU=ON builds the vendored sources on Linux too (as
# shared libraries in the build folder), to check that code natively; such a
# build is not for packaging.

if(WIN32 OR EMSCRIPTEN)
  set(windflow_vendored_klu_default ON)
else()
  set(windflow_vendored_klu_default OFF)
endif()
option(WINDFLOW_VENDORED_KLU "Build KLU from third_party/suitesparse instead of using the system's"
  ${windflow_vendored_klu_default})

# The five libraries of the vendored build, KLU first.
set(windflow_klu_vendored_targets
  suitesparse_klu suitesparse_btf suitesparse_amd suitesparse_colamd suitesparse_config)

if(WINDFLOW_VENDORED_KLU)
  enable_language(C)
  add_subdirectory(${PROJECT_SOURCE_DIR}/third_party/suitesparse ${PROJECT_BINARY_DIR}/third_party/suitesparse)
  add_library(windflow::klu ALIAS suitesparse_klu)
else()
  find_path(WINDFLOW_KLU_INCLUDE_DIR klu.h PATH_SUFFIXES suitesparse
    DOC "Folder of klu.h (Debian: /usr/include/suitesparse)")
  # libklu.so alone: it brings AMD, COLAMD, BTF and SuiteSparse_config itself,
  # and the programs call only KLU's functions, so the package needs libklu1.
  find_library(WINDFLOW_KLU_LIBRARY klu DOC "SuiteSparse's KLU library")
  if(NOT WINDFLOW_KLU_INCLUDE_DIR OR NOT WINDFLOW_KLU_LIBRARY)
    message(FATAL_ERROR "KLU not found (klu.h: ${WINDFLOW_KLU_INCLUDE_DIR}, libklu: ${WINDFLOW_KLU_LIBRARY}): "
      "install Debian's libsuitesparse-dev, or configure with -DWINDFLOW_VENDORED_KLU=ON to build third_party/suitesparse")
  endif()
  message(STATUS "KLU: ${WINDFLOW_KLU_LIBRARY}, headers in ${WINDFLOW_KLU_INCLUDE_DIR}")
  add_library(windflow::klu UNKNOWN IMPORTED)
  set_target_properties(windflow::klu PROPERTIES
    IMPORTED_LOCATION "${WINDFLOW_KLU_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${WINDFLOW_KLU_INCLUDE_DIR}")
endif()

# Installs KLU's DLLs into DESTINATION beside the programs, with the licence
# texts and, for the LGPL parts, the sources they were built from (in
# DESTINATION/licenses/suitesparse).  Does nothing on Linux, where the package
# depends on Debian's libklu1 instead.
function(windflow_install_klu destination)
  if(NOT (WIN32 AND WINDFLOW_VENDORED_KLU))
    return()
  endif()
  # The import libraries (.dll.a) serve linking only: they stay out of the ZIP.
  install(TARGETS ${windflow_klu_vendored_targets}
    RUNTIME DESTINATION ${destination}
    ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  # KLU and BTF are LGPL-2.1+: whoever gets the DLLs gets their complete
  # source and build script too, so that they can rebuild and replace them.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/third_party/suitesparse/
    DESTINATION ${destination}/licenses/suitesparse)
endfunction()
