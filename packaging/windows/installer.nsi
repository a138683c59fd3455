; Windows x64 installer for Gallivant v2: the VST3 (and the CLAP and the AAX
; when they were built), the factory presets in the folder the plug-in reads,
; the licence and an uninstaller listed among the system's programs. `/S` runs it silently.
; scripts/build-installer.sh defines on the command line:
;   VERSION, OUT_FILE, LICENSE_FILE, and FILES_NSH, a generated include with
;   the macros InstallFiles and RemoveFiles for exactly the files shipped.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; No file times in the installer, so the same files make the same installer.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${FILES_NSH}"

!define PRODUCT "Gallivant v2"
!define COMPANY "Quillwort"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${COMPANY} ${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
; The plug-in looks for its presets here, so the folder is not a choice.
InstallDir "$COMMONFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GNU General Public License v3"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    !insertmacro InstallFiles
    Call MakeUserPresetFolder
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The save dialog proposes Presets\User, and a DAW runs without administrator
; rights: the local Users group (by its SID, the same in every language of
; Windows) may modify the folder and the files put in it. An upgrade keeps the
; folder and its presets as they are.
Function MakeUserPresetFolder
    CreateDirectory "$INSTDIR\Presets\User"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\Presets\User" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
    ${If} $0 != 0
        DetailPrint "Could not let all users write to $INSTDIR\Presets\User (icacls: $0); saving presets there needs administrator rights."
    ${EndIf}
FunctionEnd

Section "Uninstall"
    ; File by file: presets of the user's own, in User or anywhere else, stay,
    ; and a folder goes only once it is empty.
    RMDir "$INSTDIR\Presets\User"
    !insertmacro RemoveFiles
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$COMMONFILES64\${COMPANY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
