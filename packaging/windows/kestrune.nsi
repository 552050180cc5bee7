; The Windows installer of Kestrune: the window and the command line with Langs\ and sound\ in Program Files, a
; Start-menu entry, the command line on the PATH, an uninstaller.
;
; makensis -DVERSION=1.2.0.0 -DARCH=x64 -DSTAGE=<folder with kestrune.exe, kestrune.com, Langs\, sound\>
;          -DOUTFILE=<installer.exe> kestrune.nsi
;
; ARCH is the program's architecture: x64 (a 64-bit installer that installs
; into the 64-bit Program Files) or x86 (a 32-bit one, into the 32-bit
; Program Files, which on 32-bit Windows is the only one).
;
; Silent install: /S (and /D=<folder> for another place); add /NOPATH to leave
; the system's PATH as it is. Silent uninstall: uninstall.exe /S; add
; /REMOVESETTINGS to remove the user's settings (HKCU\Software\Norvasel\Kestrune)
; too, which otherwise stay.

Unicode true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef ARCH
  !error "ARCH is not defined"
!endif
!if "${ARCH}" == "x64"
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define REG_VIEW 64
!else if "${ARCH}" == "x86"
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES32"
  !define REG_VIEW 32
!else
  !error "ARCH must be x64 or x86"
!endif
; The string functions come after Target, which must precede all code.
${StrStr}
${UnStrRep}

!ifndef OUTFILE
  !define OUTFILE "kestrune-${VERSION}-setup.exe"
!endif

!define PRODUCT "Kestrune"
!define MAKER "Norvasel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${MAKER} ${PRODUCT}"
!define SETTINGS_KEY "Software\${MAKER}\${PRODUCT}"
; The system's environment, whose Path the command line's section extends.
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; NSIS reads at most 1023 characters of a value; a Path near that length is
; left alone, as writing it back could cut it short.
!define PATH_EDIT_LIMIT 900

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The Program Files of the program's architecture; the installer is a
; program of the same architecture.
InstallDir "${PROGRAM_FILES}\${MAKER}\${PRODUCT}"
RequestExecutionLevel admin
; The line above the buttons names the product, not the installer's maker.
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${MAKER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!define MUI_ICON "${STAGE}\..\kestrune.ico"
!define MUI_UNICON "${STAGE}\..\kestrune.ico"
; The finish page offers to start the program (ticked); a silent install
; starts nothing.
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestrune.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
; The components pages tell what each part is when the mouse is over it.
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Kestrune" SecProgram
  SectionIn RO
  ; Start-menu entry for every user, as the program goes to Program Files.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\kestrune.exe"
  File "${STAGE}\kestrune.com"
  SetOutPath "$INSTDIR\Langs"
  File "${STAGE}\Langs\*.ini"
  SetOutPath "$INSTDIR\sound"
  File "${STAGE}\sound\*.wav"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestrune.exe"

  SetRegView ${REG_VIEW}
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

; The program's folder at the end of the system's Path, so that `kestrune`
; typed in any new console (cmd.exe, PowerShell) runs the command line,
; kestrune.com. The uninstaller takes out what this put in, and only that.
Section "Command line on the PATH" SecPath
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    DetailPrint "The system's Path could not be read; add $INSTDIR to it by hand to type kestrune in a console."
    Return
  ${EndIf}
  StrLen $1 $0
  ${If} $1 > ${PATH_EDIT_LIMIT}
    DetailPrint "The system's Path is too long to be changed safely; add $INSTDIR to it by hand to type kestrune in a console."
    Return
  ${EndIf}
  ${StrStr} $2 ";$0;" ";$INSTDIR;"
  ${If} $2 != ""
    Return ; there already
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  ; Expandable, as Windows keeps it (%SystemRoot% and the like stay as they are).
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
  SetRegView ${REG_VIEW}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
  ; Programs started from now on (Explorer's new consoles) see the new Path.
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
SectionEnd

Section "un.Kestrune" UnSecProgram
  SectionIn RO
  Call un.RemoveFromPath
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Only the files the installer put there; a folder the user filled stays.
  Delete "$INSTDIR\kestrune.exe"
  Delete "$INSTDIR\kestrune.com"
  Delete "$INSTDIR\Langs\*.ini"
  RMDir "$INSTDIR\Langs"
  Delete "$INSTDIR\sound\*.wav"
  RMDir "$INSTDIR\sound"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  SetRegView ${REG_VIEW}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my settings" UnSecSettings
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; The maker's key goes too once nothing of ours or of another program is left in it.
  DeleteRegKey /ifempty HKCU "Software\${MAKER}"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program and its command line, its language files and its sound, with a Start-menu entry."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "Adds the program's folder to the system's Path, so that kestrune can be typed in any new console: kestrune --help tells how."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "The program, its language files, its sound and its Start-menu entry."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "Your settings and chosen language (HKCU\${SETTINGS_KEY}). Left unticked, they stay for a later install."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function .onInit
  ; /NOPATH leaves the Path alone, for a silent install.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOPATH" $R1
  IfErrors done
    SectionSetFlags ${SecPath} 0
  done:
FunctionEnd

; Takes the program's folder out of the system's Path if the installer put
; it there; a Path that cannot be read whole is left as it is.
Function un.RemoveFromPath
  SetRegView ${REG_VIEW}
  ClearErrors
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} ${Errors}
  ${OrIf} $0 != 1
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $1 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    Return
  ${EndIf}
  StrLen $2 $1
  ${If} $2 > ${PATH_EDIT_LIMIT}
    DetailPrint "The system's Path is too long to be changed safely; take $INSTDIR out of it by hand."
    Return
  ${EndIf}
  ; Between two separators of their own, the folder is found wherever it is,
  ; and the two are taken off again afterwards.
  ${UnStrRep} $1 ";$1;" ";$INSTDIR;" ";"
  StrCpy $1 $1 "" 1
  StrCpy $1 $1 -1
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Function un.onInit
  ; /REMOVESETTINGS picks the settings section, for a silent uninstall.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  IfErrors done
    SectionSetFlags ${UnSecSettings} ${SF_SELECTED}
  done:
FunctionEnd
