; The Windows installer, built by scripts/package with makensis:
;   makensis -DVERSION=1.5.0.38 -DBITS=64 -DEXE=... -DREADME=... -DOUTFILE=... tarnwell-watch.nsi
; Installs for the current user (no administrator rights needed, as the Run key the
; program writes is the user's too): the program and its read-me, a Start-menu shortcut
; that asks for the host, and an entry in Programs and Features. /S installs and
; uninstalls silently.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "StrFunc.nsh"
!include "x64.nsh"
${UnStrStr}

!define PRODUCT "Tarnwell watch"
!define TITLE "Talvek - Tarnwell watch"
!define PUBLISHER "Orvantis Works"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarnwellWatch"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${TITLE} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка ${TITLE}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnwell-watch.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "/Ask"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    !if ${BITS} == 64
        ${IfNot} ${RunningX64}
            MessageBox MB_ICONSTOP|MB_OK "Эта программа для 64-разрядной Windows." /SD IDOK
            Abort
        ${EndIf}
    !endif
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "/oname=tarnwell-watch.exe" "${EXE}"
    File "/oname=ReadMe.TXT" "${README}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; Started from the menu the program asks which host to watch.
    CreateShortCut "${SHORTCUT}" "$INSTDIR\tarnwell-watch.exe" "/Ask" "$INSTDIR\tarnwell-watch.exe" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnwell-watch.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    ; The program's own start-at-login values would start a program that is gone.
    StrCpy $0 0
    next:
        EnumRegValue $1 HKCU "${RUN_KEY}" $0
        StrCmp $1 "" done
        ReadRegStr $2 HKCU "${RUN_KEY}" $1
        ${UnStrStr} $3 $2 "$INSTDIR\tarnwell-watch.exe"
        StrCmp $3 "" 0 remove
        IntOp $0 $0 + 1
        Goto next
    remove:
        DeleteRegValue HKCU "${RUN_KEY}" $1
        Goto next
    done:
    Delete "${SHORTCUT}"
    Delete "$INSTDIR\tarnwell-watch.exe"
    Delete "$INSTDIR\ReadMe.TXT"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
