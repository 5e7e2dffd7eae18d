# What `cmake --install` lays out, in the places Debian's tools look (GNUInstallDirs): the program,
# its man page, the completion scripts of bash, zsh and fish, the schema set for editors, and the
# documents of share/doc.
include(GNUInstallDirs)

install(TARGETS orvctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ORVCTL_DOCS_DIR}/orvctl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ORVCTL_DOCS_DIR}/orvctl.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orvctl)
install(FILES ${ORVCTL_DOCS_DIR}/_orvctl DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${ORVCTL_DOCS_DIR}/orvctl.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The carried schema set goes into one flat folder: every file's $id is its base name and every
# $ref names a base name, so an editor that resolves a $ref against the referring file's location
# finds each one beside it.
set(schema_root ${PROJECT_SOURCE_DIR}/src/orvctl/schema/json-schemas)
file(GLOB_RECURSE schema_files CONFIGURE_DEPENDS ${schema_root}/*.json)
set(schema_names)
foreach(file IN LISTS schema_files)
  get_filename_component(name ${file} NAME)
  if(name IN_LIST schema_names)
    message(FATAL_ERROR "Two schema files are named ${name}; the installed set is one flat folder")
  endif()
  list(APPEND schema_names ${name})
endforeach()
install(FILES ${schema_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvctl/json-schemas)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
