; The QuenBSL installer for 64-bit Windows, made on Linux by tools/package.sh:
;
;   makensis -DVERSION=0.1.0 -DSTAGE=<folder of the programs> -DICON=<quenbsl.ico>
;            -DOUTFILE=quenbsl-setup-0.1.0.exe [-DHAVE_WINDOW] [-DHAVE_SENSOR_WINDOW]
;            packaging/windows/quenbsl.nsi
;
; HAVE_WINDOW and HAVE_SENSOR_WINDOW add the windows quenbsl.exe and
; quenbsl-sensor.exe with their Start-menu shortcuts; quenbsl-cli.exe is always
; there. Per machine: it asks for elevation, installs under
; Program Files\Quenta\QuenBSL with shortcuts for every user, and registers
; the uninstaller in "Apps & features". "/S" installs without a question, as
; does "uninstall.exe /S". The uninstaller leaves each user's data folder
; (%APPDATA%\Quenta\QuenBSL) and settings (HKCU\Software\Quenta Devices, Inc)
; alone: they hold the settings saved from instruments.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define PUBLISHER "Quenta Devices, Inc"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuenBSL"
!define MENU_FOLDER "$SMPROGRAMS\QuenBSL"

Name "QuenBSL ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quenta\QuenBSL"
RequestExecutionLevel admin
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "QuenBSL"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "QuenBSL Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright ${PUBLISHER}. All rights reserved."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Shortcuts and the uninstall entry are the machine's, not the installing user's.
Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "QuenBSL"
    SetOutPath "$INSTDIR"
    File "${STAGE}/quenbsl-cli.exe"
    File "/oname=quenbsl.ico" "${ICON}"
!ifdef HAVE_WINDOW
    File "${STAGE}/quenbsl.exe"
!endif
!ifdef HAVE_SENSOR_WINDOW
    File "${STAGE}/quenbsl-sensor.exe"
!endif
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The working folder of a shortcut is the output path: $INSTDIR.
    CreateDirectory "${MENU_FOLDER}"
!ifdef HAVE_WINDOW
    CreateShortcut "${MENU_FOLDER}\TCD Firmware Updater.lnk" "$INSTDIR\quenbsl.exe"
!endif
!ifdef HAVE_SENSOR_WINDOW
    CreateShortcut "${MENU_FOLDER}\Digital Sensor Firmware Updater.lnk" \
        "$INSTDIR\quenbsl-sensor.exe"
!endif
    ; A console in the program folder, for quenbsl-cli.
    CreateShortcut "${MENU_FOLDER}\QuenBSL Command Prompt.lnk" "$SYSDIR\cmd.exe" \
        "/k quenbsl-cli.exe --help" "$INSTDIR\quenbsl.ico"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "QuenBSL"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenbsl.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.quenta-devices.example"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Every file a version of this installer may have put there, whether this one
; carried it or not.
Section "Uninstall"
    Delete "$INSTDIR\quenbsl.exe"
    Delete "$INSTDIR\quenbsl-sensor.exe"
    Delete "$INSTDIR\quenbsl-cli.exe"
    Delete "$INSTDIR\quenbsl.ico"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\Quenta" ; only when nothing else of the maker's is there

    Delete "${MENU_FOLDER}\TCD Firmware Updater.lnk"
    Delete "${MENU_FOLDER}\Digital Sensor Firmware Updater.lnk"
    Delete "${MENU_FOLDER}\QuenBSL Command Prompt.lnk"
    RMDir "${MENU_FOLDER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
