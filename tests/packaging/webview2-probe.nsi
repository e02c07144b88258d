; The setup program's WebView2 Runtime check alone (packaging/windows/webview2-runtime.nsh),
; run silently: it writes "[<version found>]" ("[]" for none) to webview2.txt beside itself.
;   makensis -DRUNTIME_CHECK=<webview2-runtime.nsh> -DOUTPUT=<probe.exe> webview2-probe.nsi
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTPUT}"

!include "LogicLib.nsh"
!include "${RUNTIME_CHECK}"

Section
  Call WebView2RuntimeVersion
  FileOpen $1 "$EXEDIR\webview2.txt" w
  FileWrite $1 "[$0]"
  FileClose $1
SectionEnd
