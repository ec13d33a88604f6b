# The Python package windflow (python/): the engine bound with pybind11 for
# the Python that Debian's python3-numpy, python3-pandas and python3-pybind11
# serve, /usr/bin/python3 (another python3 may come first on the PATH).
#
#   WINDFLOW_PYTHON  ON (pybind11 and Python's headers must be found), OFF, or
#                    AUTO (the default: built where both are found)
#
# Included before src/: the module is a shared object, so every library of
# the project it links is compiled as position-independent code.  Sets
# windflow_build_python.
set(WINDFLOW_PYTHON AUTO CACHE STRING "Build the Python package: ON, OFF, or AUTO (where pybind11 and Python's headers are found)")
set(windflow_build_python OFF)
# Not for the Windows programs, nor in the fuzz build, whose flags a module
# loaded into Python cannot take.
if(NOT WINDFLOW_PYTHON STREQUAL "OFF" AND NOT WIN32 AND NOT WINDFLOW_FUZZ)
  if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the package is built for")
  endif()
  if(WINDFLOW_PYTHON STREQUAL "ON")
    find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
    find_package(pybind11 CONFIG REQUIRED)
  else()
    find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
    if(Python3_Development.Module_FOUND)
      find_package(pybind11 CONFIG QUIET)
    endif()
  endif()
  if(Python3_Development.Module_FOUND AND pybind11_FOUND)
    set(windflow_build_python ON)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    # The code of the programs stays as it was: a function of the libraries
    # may be inlined into its callers as in a program, since nothing replaces
    # it at load time.
    add_compile_options(-fno-semantic-interposition)
  else()
    message(STATUS "pybind11 or Python's headers not found: the Python package is not built (python3-pybind11, python3-dev)")
  endif()
endif()
