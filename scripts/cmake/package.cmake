# The Debian package (cpack -G DEB in the build folder). Its dependencies are
# what dpkg-shlibdeps finds in the installed programs and libraries, never a
# hand-kept list.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parchlet-markdown)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Parchlet developers")
set(CPACK_PACKAGE_CONTACT "The Parchlet developers <markdown@parchlet.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "folder-confined markdown reader")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
  "Opens a folder of notes, or one markdown file whose folder becomes the root,
and shows tables, task lists, footnotes, math, highlighted code, diagrams and
charts, and JSON, YAML and TOML files as structured data. It never reads
outside the folder it opened and never goes on the network. Also a preview
handler that shows markdown files in a file manager's preview pane, and a
quick-look command.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Debugging symbols stay in the build; gzip keeps packing quick.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

# The preview handler registers itself machine-wide when the package is
# configured and goes again when it is removed; purging takes the store the
# registration made. The library is private to the package: with scripts of
# its own, no ldconfig call is added.
if(TARGET parchlet-markdown-preview)
  set(PM_REGISTER_COMMAND ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/parchlet-markdown/parchlet-markdown-preview-register)
  set(PM_MACHINE_REGISTRY_DIR /etc/parchlet-markdown)
  foreach(script postinst prerm postrm)
    configure_file(${PROJECT_SOURCE_DIR}/data/debian/${script}.in ${PROJECT_BINARY_DIR}/debian/${script} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/postinst ${PROJECT_BINARY_DIR}/debian/prerm ${PROJECT_BINARY_DIR}/debian/postrm)
endif()

include(CPack)
