# cmake --install: both forms' public headers and the version header, their libraries (static,
# or shared with BUILD_SHARED_LIBS), a CMake package (find_package(polynomes CONFIG) gives
# polynomes::polyt and polynomes::polyp) and a pkg-config file per form. The private headers,
# the cell store's among them, stay in the source tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(POLY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/polynomes)

install(DIRECTORY include/polynomes ${PROJECT_BINARY_DIR}/include/polynomes
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS polyt polyp EXPORT polynomes-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT polynomes-targets NAMESPACE polynomes:: DESTINATION ${POLY_CMAKE_DIR})

# The list form's static library needs the threads library its products may start.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/polynomes-config.cmake
  "include(CMakeFindDependencyMacro)\nfind_dependency(Threads)\n"
  "include(\${CMAKE_CURRENT_LIST_DIR}/polynomes-targets.cmake)\n")
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/polynomes-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/polynomes-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/polynomes-config-version.cmake
        DESTINATION ${POLY_CMAKE_DIR})

# The way up from the pkg-config folder to the prefix, so that the files stay relocatable.
file(RELATIVE_PATH POLY_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(form polyt polyp)
  # What linking the library statically takes besides it (pkg-config --static): the list
  # form's products start threads.
  if(form STREQUAL "polyt")
    set(POLY_FORM_NAME "array form (70 coefficients and a degree)")
    set(POLY_PC_LIBS_PRIVATE "")
  else()
    set(POLY_FORM_NAME "list form (a list of cells in decreasing degree)")
    set(POLY_PC_LIBS_PRIVATE "Libs.private: -pthread\n")
  endif()
  configure_file(cmake/form.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${form}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${form}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
