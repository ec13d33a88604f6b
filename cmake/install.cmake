# Installing and packaging: the programs, the examples, the documentation and
# the licence, every file by its name.  A user's runs leave their outputs in
# examples/ (result.txt, sweep/, lim/ ...): naming the files keeps them out of
# the packages.  On Windows everything sits in one folder, with a short README
# in GBK for the Chinese console; on Linux the usual places, and the .deb gets
# Debian's copyright file and changelog.
#
#   set(windflow_programs windflow ...)
#   include(cmake/install.cmake)
#
# Components, so that a part can be installed on its own without a build
# (`cmake --install BUILD --component examples`): programs, examples, doc.

# The example networks, each folder's two input files and its README.
set(windflow_example_files
  README.md
  wscc9/README.md wscc9/windfarm.txt wscc9/windsystem.txt
  ieee14/README.md ieee14/windfarm.txt ieee14/windsystem.txt
  net20/README.md net20/windfarm.txt net20/windsystem.txt)
# The case that windflow-import's example converts, as cases/ieee14.m of the
# installed examples.
set(windflow_import_example_case tests/import/cases/ieee14.m)
# The documentation: the README and one page per program, the input formats,
# the model, and the plots the pages show.
set(windflow_doc_pages
  windflow.md windflow-flow.md windflow-sweep.md windflow-limit.md windflow-series.md windflow-import.md
  python.md formats.md model.md development.md web.md
  sweep-ieee14.svg limit-ieee14.svg series-case118.svg)

if(WIN32)
  set(windflow_bin_dir .)
  set(windflow_examples_dir examples)
  set(windflow_doc_dir .)
  set(windflow_page_dir .)
else()
  include(GNUInstallDirs)
  set(windflow_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(windflow_examples_dir ${CMAKE_INSTALL_DATADIR}/windflow/examples)
  set(windflow_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(windflow_page_dir ${CMAKE_INSTALL_DATADIR}/windflow)
endif()

install(TARGETS ${windflow_programs} RUNTIME DESTINATION ${windflow_bin_dir} COMPONENT programs)
# The browser page, windflow.html, is a build of its own (web/, with
# emscripten); the configuration that names it installs it beside the
# programs in the zip, beside the examples on Linux (share/windflow):
#   cmake -S . -B build -DWINDFLOW_WEB_PAGE=build-web/web/windflow.html
set(WINDFLOW_WEB_PAGE "" CACHE FILEPATH "windflow.html of the browser build (web/), to install with the programs")
if(WINDFLOW_WEB_PAGE)
  get_filename_component(windflow_web_page "${WINDFLOW_WEB_PAGE}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  install(FILES ${windflow_web_page} DESTINATION ${windflow_page_dir} COMPONENT programs)
endif()
foreach(file IN LISTS windflow_example_files)
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES examples/${file} DESTINATION ${windflow_examples_dir}/${folder} COMPONENT examples)
endforeach()
install(FILES ${windflow_import_example_case} DESTINATION ${windflow_examples_dir}/cases COMPONENT examples)
install(FILES README.md LICENSE DESTINATION ${windflow_doc_dir} COMPONENT doc)
list(TRANSFORM windflow_doc_pages PREPEND docs/ OUTPUT_VARIABLE windflow_doc_files)
install(FILES ${windflow_doc_files} DESTINATION ${windflow_doc_dir}/docs COMPONENT doc)

if(WIN32)
  install(FILES docs/windows/README.txt DESTINATION . COMPONENT doc)
  windflow_install_klu(.)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  # Debian's copyright file (machine-readable) and the changelog, compressed
  # as Debian wants it: gzip -9, without the name and time of the file.
  set(windflow_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
  set(windflow_changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${windflow_changelog})
  find_program(WINDFLOW_GZIP gzip)
  if(WINDFLOW_GZIP)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
    execute_process(COMMAND ${WINDFLOW_GZIP} -9 -n -c ${windflow_changelog}
                    OUTPUT_FILE ${windflow_changelog_gz} RESULT_VARIABLE windflow_gzip_status)
    if(NOT windflow_gzip_status EQUAL 0)
      message(FATAL_ERROR "gzip could not compress ${windflow_changelog}: ${windflow_gzip_status}")
    endif()
    install(FILES ${windflow_changelog_gz} DESTINATION ${windflow_doc_dir} COMPONENT doc)
  else()
    message(WARNING "gzip not found: the package gets no changelog.gz")
  endif()
  install(FILES cmake/debian/copyright DESTINATION ${windflow_doc_dir} COMPONENT doc)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libklu1 (>= 1:4.5.2)")
  # The Python package (python/CMakeLists.txt), where it is built.
  if(windflow_deb_python_depends)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${windflow_deb_python_depends}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot-nox")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
endif()
set(CPACK_PACKAGE_NAME windflow)
set(CPACK_PACKAGE_VENDOR "windflow developers")
set(CPACK_PACKAGE_CONTACT "windflow developers <windflow@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Power flow of a small network with a wind farm of induction generators")
set(CPACK_PACKAGE_INSTALL_DIRECTORY windflow)
set(CPACK_STRIP_FILES ON)
include(CPack)
