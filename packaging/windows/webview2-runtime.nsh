; Where the WebView2 Evergreen Runtime says it is installed, as Microsoft documents it: the
; "pv" value (its version) of its client key, per machine (the 32-bit view on 64-bit Windows,
; then the native one) and per user. A "pv" that is missing, empty or "0.0.0.0" means "not
; installed" under that key only: the search goes on to the next.
; Needs LogicLib.nsh.

!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

!macro _WebView2VersionUnder ROOT KEY
  ${If} $0 == ""
    ReadRegStr $0 ${ROOT} "${KEY}" "pv"
    ${If} $0 == "0.0.0.0"
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
!macroend

; Leaves the runtime's version in $0, or "" when it is not installed.
Function WebView2RuntimeVersion
  StrCpy $0 ""
  !insertmacro _WebView2VersionUnder HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}"
  !insertmacro _WebView2VersionUnder HKLM "SOFTWARE\${WEBVIEW2_CLIENT}"
  !insertmacro _WebView2VersionUnder HKCU "Software\${WEBVIEW2_CLIENT}"
FunctionEnd
