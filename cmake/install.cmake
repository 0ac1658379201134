# The installed layout, as platform::program_folders() looks for it from each program: the
# programs in bin/, the options server, its tools and the window module of folionic in
# lib/folionic/, the language files and the help in share/folionic/. These folders are fixed
# (not GNUInstallDirs' multiarch libdir): the programs find each other by exactly these names
# below one prefix.
set(FOLIONIC_INSTALL_HELPERS lib/folionic)
set(FOLIONIC_INSTALL_DATA share/folionic)

install(TARGETS folionic optwright folionic-handover RUNTIME DESTINATION bin)
install(TARGETS regsvr comcall RUNTIME DESTINATION ${FOLIONIC_INSTALL_HELPERS})
install(TARGETS tallowray folionic-desktop LIBRARY DESTINATION ${FOLIONIC_INSTALL_HELPERS})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/lang/Lang/ DESTINATION ${FOLIONIC_INSTALL_DATA}/Lang
        FILES_MATCHING PATTERN "*.nls")
install(FILES ${PROJECT_SOURCE_DIR}/converter/ui/help/folionic.html
        DESTINATION ${FOLIONIC_INSTALL_DATA})
file(GLOB installed_help_pictures ${PROJECT_SOURCE_DIR}/docs/screenshots/*.png)
install(FILES ${installed_help_pictures} DESTINATION ${FOLIONIC_INSTALL_DATA}/folionic-help)

if(FOLIONIC_BUILD_TESTS)
    # Installs into a temporary prefix and runs the installed programs as an unprivileged
    # user; needs root (skipped otherwise).
    add_test(NAME Install.RunsForAnUnprivilegedUser
             COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/installed_run.sh
                     ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/samples)
    set_tests_properties(Install.RunsForAnUnprivilegedUser PROPERTIES
        LABELS install SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()

# The desktop: the entry (the application menu and "Open with" for the picture types), its
# icon and the AppStream description.
set(FOLIONIC_APP_ID org.example.Folionic)
configure_file(${PROJECT_SOURCE_DIR}/packaging/desktop/${FOLIONIC_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${FOLIONIC_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/desktop/${FOLIONIC_APP_ID}.desktop
        DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/desktop/${FOLIONIC_APP_ID}.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${FOLIONIC_APP_ID}.metainfo.xml
        DESTINATION share/metainfo)

if(FOLIONIC_BUILD_TESTS)
    add_test(NAME Install.DesktopEntryOpensTheWindowWithItsFiles
             COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/desktop_entry.sh ${FOLIONIC_BIN_DIR}
                     ${PROJECT_SOURCE_DIR}/packaging/desktop/${FOLIONIC_APP_ID}.desktop
                     ${CMAKE_BINARY_DIR}/packaging/${FOLIONIC_APP_ID}.metainfo.xml
                     ${PROJECT_SOURCE_DIR}/samples)
    set_tests_properties(Install.DesktopEntryOpensTheWindowWithItsFiles PROPERTIES
        LABELS install TIMEOUT 120)
endif()

# The manual pages, made from each program's option table by a small program at build time.
add_executable(manual_page ${PROJECT_SOURCE_DIR}/packaging/man/manual_page.cpp)
folionic_target(manual_page)
target_link_libraries(manual_page PRIVATE cli settings_ui)
set_target_properties(manual_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
set(manual_pages)
foreach(program folionic optwright)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page} ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND manual_page ${program} ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1.in ${page}
        COMMAND gzip -9nc ${page} > ${page}.gz
        DEPENDS manual_page ${PROJECT_SOURCE_DIR}/packaging/man/${program}.1.in
        COMMENT "Making the manual page ${program}.1"
        VERBATIM)
    list(APPEND manual_pages ${page} ${page}.gz)
    install(FILES ${page}.gz DESTINATION share/man/man1)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})

if(FOLIONIC_BUILD_TESTS)
    add_test(NAME Install.ManualPagesRenderWithEveryOption
             COMMAND ${PROJECT_SOURCE_DIR}/packaging/tests/manual_pages.sh ${CMAKE_BINARY_DIR}/man
                     ${FOLIONIC_BIN_DIR})
    set_tests_properties(Install.ManualPagesRenderWithEveryOption PROPERTIES LABELS install)
endif()
