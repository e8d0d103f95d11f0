# Sourced after toolchain.sh: runs Windows programs under Wine with the
# toolchain's DLLs, headless, in a prefix of the build's own.
export WINEPREFIX=$PWD/build/windows-wine WINEDEBUG=-all
export WINEPATH="Z:$qt_mingw/bin;Z:$zint_mingw/bin;Z:$mingw_runtime;Z:/usr/x86_64-w64-mingw32/lib"
# Wine hands Qt's variables to the program only under a WINE prefix.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_QUICK_BACKEND=software WINEQT_QUICK_CONTROLS_STYLE=Basic
export WINEQT_FORCE_STDERR_LOGGING=1 WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
# Tests that meet one of Wine's own differences from Windows skip under it.
export QUILLET_UNDER_WINE=1 WINEQUILLET_UNDER_WINE=1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine_loader" wineboot --init >/dev/null 2>&1 || true
  "$wine_loader" reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1 || true
fi
trap 'wineserver -w 2>/dev/null || true' EXIT
