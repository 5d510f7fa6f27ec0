#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The NuGet package, checked by its contents and used as .NET Framework projects use it:
#   nuget_package_test.sh Morvane.VERSION.nupkg VERSION NEWS.md Morvane.dll X86_DLL X64_DLL
# - its files, and the .nuspec's fields;
# - the two DLLs, each of its machine type, and the build's own assembly;
# - Debian's nuget client (the packages.config one) installs it from a folder, and a
#   non-SDK project built with xbuild gets the DLL of its platform beside its program, both
#   for AnyCPU.
set -euo pipefail
nupkg=$1 version=$2 news=$3 assembly=$4 x86_dll=$5 x64_dll=$6
work=$(mktemp -d)
# Mono's xbuild hands its compiler a response file in TMPDIR unquoted: it needs a folder whose
# path holds no blank, which the caller's TMPDIR may not give.
# shellcheck source=../../scripts/plain-folder.sh
. "$(dirname "$0")/../../scripts/plain-folder.sh"
xbuild_tmp=$(plain_folder "$work" morvane-xbuild)
trap 'rm -rf "$work" "$xbuild_tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

python3 - "$nupkg" "$version" "$news" "$assembly" "$x86_dll" "$x64_dll" <<'CHECK' || fail "the package's contents"
import re, sys, zipfile
import xml.etree.ElementTree as ET
nupkg, version, news, assembly, x86_dll, x64_dll = sys.argv[1:]
package = zipfile.ZipFile(nupkg)
names = package.namelist()
fixed = ["_rels/.rels", "Morvane.nuspec", "lib/net45/Morvane.dll", "lib/net45/Morvane.xml",
         "runtimes/win-x86/native/QorSLIMbusMorvane_IF.dll",
         "runtimes/win-x64/native/QorSLIMbusMorvane_IF.dll", "build/net45/Morvane.targets",
         "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "README.md", "[Content_Types].xml"]
core = [name for name in names if re.fullmatch(r"package/services/metadata/core-properties/\w+\.psmdcp", name)]
assert sorted(names) == sorted(fixed + core) and len(core) == 1, f"files: {names}"

ns = {"n": "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"}
metadata = ET.fromstring(package.read("Morvane.nuspec")).find("n:metadata", ns)
field = lambda name: (metadata.findtext(f"n:{name}", namespaces=ns) or "").strip()
assert field("id") == "Morvane", field("id")
assert field("version") == version, field("version")
licence = metadata.find("n:license", ns)
assert licence is not None and licence.get("type") == "expression" and licence.text == "MIT"
assert field("description") and field("authors")
assert metadata.find("n:projectUrl", ns) is None, "no project URL until the project has one"
assert field("readme") == "README.md" and b"MorvaneHost" in package.read("README.md"), "the readme"
entry = re.search(rf"^## {re.escape(version)} [^\n]*\n(.*?)(?=^## |\Z)", open(news).read(), re.M | re.S)
items = ["- " + " ".join(item.split()) for item in re.split(r"^- ", entry.group(1).strip(), flags=re.M) if item.strip()]
assert field("releaseNotes") == "\n".join(items), "release notes are NEWS.md's entry"
assert "example.com" not in package.read("Morvane.nuspec").decode()

def machine(data):
    offset = int.from_bytes(data[0x3C:0x40], "little")
    assert data[:2] == b"MZ" and data[offset:offset + 4] == b"PE\0\0"
    return int.from_bytes(data[offset + 4:offset + 6], "little")
x86 = package.read("runtimes/win-x86/native/QorSLIMbusMorvane_IF.dll")
x64 = package.read("runtimes/win-x64/native/QorSLIMbusMorvane_IF.dll")
assert machine(x86) == 0x014C, "win-x86 holds an x86 DLL"
assert machine(x64) == 0x8664, "win-x64 holds an x64 DLL"
assert x86 == open(x86_dll, "rb").read() and x64 == open(x64_dll, "rb").read(), "the builds' DLLs"
assert package.read("lib/net45/Morvane.dll") == open(assembly, "rb").read(), "the build's assembly"
assert b"<member name=\"T:Morvane.MorvaneHost\">" in package.read("lib/net45/Morvane.xml")
assert b"MIT License" in package.read("LICENSE.txt")
notices = package.read("THIRD-PARTY-NOTICES.txt")
assert b"winpthreads" in notices or b"mingw-w64" in notices.lower(), "the MinGW-w64 runtime's notice"
print("ok:   the package's files, metadata, DLLs, assembly, licence and notices")
CHECK

# Installed from a folder by the packages.config client, then used by a project of that kind.
source=$work/source
mkdir -p "$source" "$work/app"
cp "$nupkg" "$source/"
if ! (cd "$work" && HOME=$work nuget install Morvane -Version "$version" -Source "$source" \
        -OutputDirectory packages -NonInteractive) >"$work/nuget.log" 2>&1; then
    cat "$work/nuget.log"
    fail "nuget install"
fi
cat >"$work/app/App.csproj" <<PROJECT
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="4.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>App</AssemblyName>
    <TargetFrameworkVersion>v4.5</TargetFrameworkVersion>
    <OutputPath>bin\\\$(PlatformTarget)\\</OutputPath>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="Morvane"><HintPath>..\\packages\\Morvane.$version\\lib\\net45\\Morvane.dll</HintPath></Reference>
  </ItemGroup>
  <ItemGroup><Compile Include="Program.cs" /></ItemGroup>
  <Import Project="\$(MSBuildToolsPath)\\Microsoft.CSharp.targets" />
  <Import Project="..\\packages\\Morvane.$version\\build\\net45\\Morvane.targets" Condition="Exists('..\\packages\\Morvane.$version\\build\\net45\\Morvane.targets')" />
</Project>
PROJECT
echo 'static class Program { static void Main() { System.Console.WriteLine(new Morvane.MorvaneHost().GetDllVersion()); } }' \
    >"$work/app/Program.cs"
same() { cmp -s "$1" "$2" || fail "$3"; }
for platform in x86 x64 AnyCPU; do
    if ! (cd "$work/app" && HOME=$work TMPDIR=$xbuild_tmp xbuild /nologo /v:quiet "/p:PlatformTarget=$platform" App.csproj) \
            >"$work/xbuild.log" 2>&1; then
        cat "$work/xbuild.log"
        fail "xbuild of a $platform project"
        continue
    fi
    out=$work/app/bin/$platform
    [ -f "$out/Morvane.dll" ] || fail "$platform: Morvane.dll beside the program"
    case $platform in
        x86) same "$out/QorSLIMbusMorvane_IF.dll" "$x86_dll" "x86: the 32-bit DLL beside the program" ;;
        x64) same "$out/QorSLIMbusMorvane_IF.dll" "$x64_dll" "x64: the 64-bit DLL beside the program" ;;
        AnyCPU)
            [ ! -e "$out/QorSLIMbusMorvane_IF.dll" ] || fail "AnyCPU: no DLL of one kind beside the program"
            same "$out/x86/QorSLIMbusMorvane_IF.dll" "$x86_dll" "AnyCPU: the 32-bit DLL in x86"
            same "$out/x64/QorSLIMbusMorvane_IF.dll" "$x64_dll" "AnyCPU: the 64-bit DLL in x64" ;;
    esac
done
[ $failures -eq 0 ] || exit 1
echo "ok:   nuget installs the package, and x86, x64 and AnyCPU projects get their DLLs"
