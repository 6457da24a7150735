#!/usr/bin/env bash
# Makes the Mach-O fixtures of the reader's tests with Debian's clang, lld (ld64.lld) and llvm
# (llvm-lipo, llvm-objdump). Run once by hand; the binaries and the llvm-objdump listings are
# committed so that the tests need none of these tools. Library stubs are text (.tbd) files, so
# no Apple SDK is needed.
set -euo pipefail
cd "$(dirname "$0")"
BIN=${LLVM_BIN:-/usr/lib/llvm-14/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stub() { # name install-name current-version
    cat > "$work/$1.tbd" <<TBD
--- !tapi-tbd
tbd-version: 4
targets: [ x86_64-macos, armv7-ios ]
install-name: '$2'
current-version: $3
compatibility-version: 1.0.0
exports:
  - targets: [ x86_64-macos, armv7-ios ]
    symbols: [ _$1_entry ]
...
TBD
}
stub System /usr/lib/libSystem.B.dylib 1311.100.3
stub z32 /usr/lib/libz.1.dylib 1.2.12
stub z64 /usr/lib/libz.1.dylib 1.2.11
stub AppKit /System/Library/Frameworks/AppKit.framework/Versions/C/AppKit 2299.50.120

# The resource section lives in segment __RSRC; its first bytes are the symbol _SysinitResSym.
cat > "$work/main.c" <<'C'
__attribute__((section("__RSRC,__rsrc"), used)) const char SysinitResSym[] = "QVRESOURCES-" ARCH;
int main(void) { return 0; }
C
flags=(-O1 -fno-asynchronous-unwind-tables -fno-unwind-tables -c)
clang -target x86_64-apple-macos11 -DARCH='"x86_64"' "${flags[@]}" "$work/main.c" -o "$work/x86_64.o"
clang -target armv7-apple-ios9 -DARCH='"armv7"' "${flags[@]}" "$work/main.c" -o "$work/armv7.o"
"$BIN/ld64.lld" -arch x86_64 -platform_version macos 11.0 11.0 -o hello-x86_64 "$work/x86_64.o" \
    "$work/System.tbd" "$work/z64.tbd" "$work/AppKit.tbd"
"$BIN/ld64.lld" -arch armv7 -platform_version ios 9.0 9.0 -o hello-armv7 "$work/armv7.o" \
    "$work/System.tbd" "$work/z32.tbd"
"$BIN/llvm-lipo" -create hello-armv7 hello-x86_64 -output hello-fat
"$BIN/llvm-lipo" -create hello-x86_64 -output hello-fat64

for f in hello-x86_64 hello-armv7; do
    "$BIN/llvm-objdump" --macho --private-headers "$f" > "$f.objdump.txt"
done
"$BIN/llvm-objdump" --macho --private-headers --universal-headers --arch all hello-fat > hello-fat.objdump.txt
"$BIN/llvm-objdump" --macho --private-headers --universal-headers --arch all hello-fat64 > hello-fat64.objdump.txt
"$BIN/llvm-nm" --no-sort --defined-only hello-x86_64 > hello-x86_64.nm.txt
"$BIN/llvm-nm" --no-sort --defined-only hello-armv7 > hello-armv7.nm.txt
