# A Debian package of the installed files: `cpack -G DEB` in the build folder (./dev package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Tellwyn)
set(CPACK_PACKAGE_CONTACT "Tellwyn <support@tellwyn.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write the names of the files in folders into a spreadsheet")
set(CPACK_PACKAGE_DESCRIPTION "\
Quorvane makes a file inventory in a spreadsheet without typing it. Collect
folders in its window, pick one of four layouts (full path; folder and name;
full path as a link; folder, name, size and modification time) and a workbook
with one row per file opens in the spreadsheet application.
.
The command quorvane-list does the same job from a script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.tellwyn.example/)
# The libraries it links decide the dependencies; the lists open in a spreadsheet application
# with windows, and the Samples folder in a file manager, yet both are optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc, xdg-utils")
include(CPack)
