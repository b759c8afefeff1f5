#!/usr/bin/env bash
# The Windows build's resources, checked where the program itself cannot be built: the .rc is
# configured exactly as the WIN32 build does it, compiled with windres, read back, and its
# manifest is checked as XML.
#   check-windows-resources.sh SOURCE_DIR WORK_DIR FILE_VERSION WINDRES
set -euo pipefail
source_dir=$1 work=$2 file_version=$3 windres=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
rc=$work/TamberlyPreviewBrowser.rc
cmake -DOUTPUT="$rc" -DFILE_VERSION="$file_version" \
    -P "$source_dir/resources/windows/WindowsResources.cmake"

# Without the MinGW compiler windres needs the host's preprocessor; the .rc includes nothing.
"$windres" --preprocessor=cpp --preprocessor-arg=-DRC_INVOKED -i "$rc" -O res -o "$work/program.res"
"$windres" -i "$work/program.res" -O rc -o "$work/readback.rc"
readback=$(<"$work/readback.rc")

expect() {
    grep -qF -- "$1" <<<"$readback" || fail "the compiled resources lack: $1"
}
# VERSIONINFO has four numbers; missing ones count as 0.
IFS=. read -r v1 v2 v3 v4 <<<"$file_version"
file_version="${v1:-0}.${v2:-0}.${v3:-0}.${v4:-0}"
expect "FILEVERSION ${v1:-0}, ${v2:-0}, ${v3:-0}, ${v4:-0}"
expect "PRODUCTVERSION 1, 0, 0, 0"
expect '"MAINICON" 14 /* RT_GROUP_ICON */'
expect '1 24 /* RT_MANIFEST */'
expect 'VALUE "ProductName", "TamberlyPreviewBrowser"'
expect 'VALUE "FileDescription", "TamberlyPreviewBrowser"'
expect 'VALUE "InternalName", "Tamberly Preview Browser"'
expect 'VALUE "OriginalFilename", "Tamberly Preview Browser"'
expect 'VALUE "Comments", "Tamberly Preview Browser"'
expect 'VALUE "CompanyName", "Halden Tamberly"'
expect "VALUE \"FileVersion\", \"$file_version\""
expect 'VALUE "ProductVersion", "1.0.0.0"'
# At least 16 and 32 pixels square, and one large picture (a width byte of 0 means 256).
for size in '\020\020' '\040\040' '\000\000'; do
    expect "\"$size\\000\\000\", 1, 32"
done

# The manifest checked below is the very file the resources embed, byte for byte.
manifest=$(sed -n 's/^1 24 "\(.*\)"$/\1/p' "$rc")
[ -f "$manifest" ] || fail "the .rc names no manifest file"
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
resource_bytes=$(hex "$work/program.res")
[[ $resource_bytes == *"$(hex "$manifest")"* ]] || fail "the manifest is not embedded unchanged"

xmllint --noout "$manifest" || fail "the manifest is not well-formed XML"
check_xpath() {
    local result
    result=$(xmllint --xpath "boolean($2)" "$manifest")
    [ "$result" = true ] || fail "manifest: $1"
}
el() { echo "*[local-name()='$1' and namespace-uri()='$2']"; }
asm1=urn:schemas-microsoft-com:asm.v1
asm3=urn:schemas-microsoft-com:asm.v3
compat=urn:schemas-microsoft-com:compatibility.v1
check_xpath "root element" "/$(el assembly $asm1)[@manifestVersion='1.0']"
check_xpath "per-monitor DPI awareness (2005)" \
    "/*/$(el application $asm3)/$(el windowsSettings $asm3)/$(el dpiAware http://schemas.microsoft.com/SMI/2005/WindowsSettings)[normalize-space()='true/pm']"
check_xpath "per-monitor DPI awareness v2 (2016)" \
    "/*/$(el application $asm3)/$(el windowsSettings $asm3)/$(el dpiAwareness http://schemas.microsoft.com/SMI/2016/WindowsSettings)[normalize-space()='PerMonitorV2']"
check_xpath "common controls 6" \
    "/*/$(el dependency $asm1)/$(el dependentAssembly $asm1)/$(el assemblyIdentity $asm1)[@type='win32' and @name='Microsoft.Windows.Common-Controls' and @version='6.0.0.0' and @processorArchitecture='*' and @publicKeyToken='6595b64144ccf1df' and @language='*']"
check_xpath "execution level" \
    "/*/$(el trustInfo $asm3)/$(el security $asm3)/$(el requestedPrivileges $asm3)/$(el requestedExecutionLevel $asm3)[@level='asInvoker' and @uiAccess='false']"
check_xpath "exactly five supported systems" "count(//$(el supportedOS $compat)) = 5"
for os in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
    8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    check_xpath "supported system {$os}" \
        "/*/$(el compatibility $compat)/$(el application $compat)/$(el supportedOS $compat)[@Id='{$os}']"
done
echo "Windows resources: version information, icon and manifest as expected."
