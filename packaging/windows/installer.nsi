; Velarto Hub setup program: installs for the current user only (no administrator
; rights) into the user's programs folder, in Brazilian Portuguese.
; Built by scripts/package-windows.sh with makensis:
;   makensis -DVERSION=0.1.0 -DSOURCE_DIR=<folder with velarto-hub.exe, WebView2Loader.dll
;            and THIRD-PARTY-NOTICES>
;            -DICON=<icon.ico> -DOUTPUT=<setup.exe> installer.nsi

; A 64-bit setup program for a 64-bit app (and Windows on ARM runs x64 too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef SOURCE_DIR
  !error "SOURCE_DIR is required"
!endif

!define PRODUCT "Velarto Hub"
!define PUBLISHER "Velarto"
!define IDENTIFIER "com.velarto.hub"
!define EXE "velarto-hub.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The class of the app's main window, used to close a running copy before an upgrade.
!define WINDOW_CLASS "VelartoHubMain"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
; The program itself may come signed from a folder of its own (scripts/package-windows.sh).
!ifndef PROGRAM_DIR
  !define PROGRAM_DIR "${SOURCE_DIR}"
!endif

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "© 2026 ${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "webview2-runtime.nsh"

; A release signs the uninstaller as it is written into the setup program (the setup
; program itself is signed once made): SIGN_COMMAND signs the file it is given, in place.
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT} agora"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; Asks a running copy to close, then ends it if it is still there: an upgrade must
; replace the executable, which Windows keeps locked while it runs.
!macro CloseRunningApp
  FindWindow $0 "${WINDOW_CLASS}"
  ${If} $0 <> 0
    DetailPrint "Fechando o ${PRODUCT} que está aberto..."
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    Sleep 1500
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 <> 0
      nsExec::Exec 'taskkill /F /IM ${EXE}'
      Pop $1
      Sleep 500
    ${EndIf}
  ${EndIf}
!macroend

Section "${PRODUCT} (obrigatório)" SecProgram
  SectionIn RO
  !insertmacro CloseRunningApp
  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}\${EXE}"
  File "${SOURCE_DIR}\WebView2Loader.dll"
  ; The licences of what the program bundles; .txt so that a double click opens it.
  File "/oname=THIRD-PARTY-NOTICES.txt" "${SOURCE_DIR}\THIRD-PARTY-NOTICES"
  WriteUninstaller "$INSTDIR\Desinstalar.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The app needs the WebView2 Runtime (part of Windows 11; Windows 10 may lack it).
  Call WebView2RuntimeVersion
  ${If} $0 == ""
    DetailPrint "O WebView2 Runtime não foi encontrado."
    MessageBox MB_OK|MB_ICONEXCLAMATION "O ${PRODUCT} precisa do Microsoft WebView2 Runtime, que não está instalado neste computador.$\r$\n$\r$\nBaixe e instale o WebView2 Runtime (Evergreen) em:$\r$\n${WEBVIEW2_PAGE}$\r$\n$\r$\nDepois disso, abra o ${PRODUCT} normalmente." /SD IDOK
  ${EndIf}
SectionEnd

Section "Atalho na área de trabalho" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "O programa e o que ele precisa para abrir."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "Um atalho para o ${PRODUCT} na área de trabalho."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  !insertmacro CloseRunningApp
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Off unless ticked: the apps listed in the program and the stored access key stay by default.
Section /o "un.Remover também meus dados do ${PRODUCT}" UnSecData
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  nsExec::Exec 'cmdkey /delete:${IDENTIFIER}/access-key'
  Pop $0
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "Remove o programa, os atalhos e o registro de desinstalação."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} "Apaga a lista de apps e a chave de acesso guardadas neste computador. As pastas dos apps em Documentos/VelartoProjects não são apagadas."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
