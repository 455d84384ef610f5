# Gathers what a Windows user gets into one folder, for the portable zip and the installer.
# Run with cmake -P, given BIN (the build folder), QT (the Qt prefix), SOURCE (the source
# tree), STAGE (the folder to fill), STRIP (the strip tool) and VERSION; writes STAGE and,
# beside it, uninstall_files.nsh, the installer's list of what to remove.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")

foreach(exe quorvane.exe quorvane-list.exe)
    file(COPY "${BIN}/${exe}" DESTINATION "${STAGE}")
    # The debugging sections stay in the build folder.
    execute_process(COMMAND "${STRIP}" --strip-debug "${STAGE}/${exe}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Qt as DLLs the user can replace, with the compiler's runtime they need, and the plugins
# the window loads from folders beside it.
foreach(dll Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll
            libwinpthread-1.dll)
    file(COPY "${BIN}/${dll}" DESTINATION "${STAGE}")
endforeach()
# Debian's runtime DLLs carry their debugging sections (libstdc++: 24 MB, 4 MB without).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND "${STRIP}" --strip-debug "${STAGE}/${dll}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(plugin platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll)
    get_filename_component(folder "${plugin}" DIRECTORY)
    file(COPY "${BIN}/${plugin}" DESTINATION "${STAGE}/${folder}")
endforeach()
# The files the program looks for beside itself.
file(COPY "${SOURCE}/resources/Samples" "${SOURCE}/resources/x" "${SOURCE}/resources/HAND-M.CUR"
     DESTINATION "${STAGE}")

# The notes: the program's own, and the licences of what travels with it.
configure_file("${SOURCE}/resources/windows/README.txt.in" "${STAGE}/README.txt" @ONLY
               NEWLINE_STYLE CRLF)
file(COPY "${QT}/licenses/" DESTINATION "${STAGE}/licenses/Qt")
foreach(entry "MinGW-w64 runtime:/usr/share/doc/mingw-w64-common/copyright"
              "GCC runtime:/usr/share/doc/gcc-mingw-w64-base/copyright"
              "libxlsxwriter:/usr/share/doc/libxlsxwriter-dev/copyright"
              "zlib:/usr/share/doc/libz-mingw-w64-dev/copyright")
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 path)
    if(EXISTS "${path}")
        configure_file("${path}" "${STAGE}/licenses/${name}.txt" COPYONLY)
    endif()
endforeach()

# What the uninstaller removes: exactly the files put there, then their folders if empty,
# deepest first.
file(GLOB_RECURSE files RELATIVE "${STAGE}" "${STAGE}/*")
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(REMOVE_ITEM folders ${files})
list(SORT files)
list(SORT folders ORDER DESCENDING)
set(nsh "")
foreach(f ${files})
    string(REPLACE "/" "\\" f "${f}")
    string(APPEND nsh "Delete \"$INSTDIR\\${f}\"\n")
endforeach()
foreach(d ${folders})
    string(REPLACE "/" "\\" d "${d}")
    string(APPEND nsh "RMDir \"$INSTDIR\\${d}\"\n")
endforeach()
get_filename_component(parent "${STAGE}" DIRECTORY)
file(WRITE "${parent}/uninstall_files.nsh" "${nsh}")
