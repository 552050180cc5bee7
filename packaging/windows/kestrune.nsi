; The Windows installer of Kestrune: the program with Langs\ and sound\ in Program Files, a Start-menu entry, an uninstaller.
;
; makensis -DVERSION=1.2.0.0 -DSTAGE=<folder with kestrune.exe, Langs\, sound\> -DOUTFILE=<installer.exe> kestrune.nsi
;
; Silent install: /S (and /D=<folder> for another place). Silent uninstall:
; uninstall.exe /S; add /REMOVESETTINGS to remove the user's settings
; (HKCU\Software\Norvasel\Kestrune) too, which otherwise stay.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "kestrune-${VERSION}-setup.exe"
!endif

!define PRODUCT "Kestrune"
!define MAKER "Norvasel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${MAKER} ${PRODUCT}"
!define SETTINGS_KEY "Software\${MAKER}\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The 64-bit Program Files: the installer itself is a 64-bit program.
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${MAKER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!define MUI_ICON "${STAGE}\..\kestrune.ico"
!define MUI_UNICON "${STAGE}\..\kestrune.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Kestrune" SecProgram
  SectionIn RO
  ; Start-menu entry for every user, as the program goes to Program Files.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\kestrune.exe"
  SetOutPath "$INSTDIR\Langs"
  File "${STAGE}\Langs\*.ini"
  SetOutPath "$INSTDIR\sound"
  File "${STAGE}\sound\*.wav"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestrune.exe"

  SetRegView 64
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrune.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "un.Kestrune" UnSecProgram
  SectionIn RO
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Only the files the installer put there; a folder the user filled stays.
  Delete "$INSTDIR\kestrune.exe"
  Delete "$INSTDIR\Langs\*.ini"
  RMDir "$INSTDIR\Langs"
  Delete "$INSTDIR\sound\*.wav"
  RMDir "$INSTDIR\sound"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  SetRegView 64
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my settings" UnSecSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; The maker's key goes too once nothing of ours or of another program is left in it.
  DeleteRegKey /ifempty HKCU "Software\${MAKER}"
SectionEnd


Function un.onInit
  ; /REMOVESETTINGS picks the settings section, for a silent uninstall.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  IfErrors done
    SectionSetFlags ${UnSecSettings} ${SF_SELECTED}
  done:
FunctionEnd
