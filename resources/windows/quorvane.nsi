; The installer: per user, without administrator rights, into the user's own programs
; folder. Built by makensis with VERSION, STAGE (the folder to install), FILES (the list of
; what to remove), ICON and OUTFILE defined.
Unicode true
; Debian's Wine runs 64-bit programs only.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP "Quorvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane"
!define SETTINGS_KEY "Software\Tellwyn\Quorvane"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!include "LogicLib.nsh"
!include "FileFunc.nsh"

; Stops with a message when a program of the copy in DIR runs (the window, or the command
; line in a script): a running program's files cannot be replaced or removed, and stopping
; half-way would leave a broken copy.
!macro StopWhenRunning DIR EXE NAME
    ${If} ${FileExists} "${DIR}\${EXE}"
        ClearErrors
        FileOpen $0 "${DIR}\${EXE}" a
        ${If} ${Errors}
            MessageBox MB_OK|MB_ICONEXCLAMATION "${NAME} is running. Close it, then try again." /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
        FileClose $0
    ${EndIf}
!macroend

!macro StopWhenAnyRuns DIR
    !insertmacro StopWhenRunning "${DIR}" "quorvane.exe" "${APP}"
    !insertmacro StopWhenRunning "${DIR}" "quorvane-list.exe" "quorvane-list"
!macroend

Section
    SetShellVarContext current
    !insertmacro StopWhenAnyRuns "$INSTDIR"
    SetOutPath "$INSTDIR"
    ; Run again, it replaces the copy in place.
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\quorvane.exe" "" "$INSTDIR\quorvane.exe" 0

    ; The user's "Apps" list.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvane.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tellwyn"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.tellwyn.example/"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !insertmacro StopWhenAnyRuns "$INSTDIR"
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${APP}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The settings stay, for a later copy, unless the user asks (/REMOVESETTINGS when silent).
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVESETTINGS" $1
    ${IfNot} ${Errors}
        DeleteRegKey HKCU "${SETTINGS_KEY}"
    ${ElseIfNot} ${Silent}
        MessageBox MB_YESNO|MB_DEFBUTTON2 "Also remove ${APP}'s settings?" IDNO keep
        DeleteRegKey HKCU "${SETTINGS_KEY}"
        keep:
    ${EndIf}
SectionEnd
