#!/usr/bin/env bash
# Compiles the history's Windows side with MinGW-w64's g++, syntax and types only, so it cannot
# rot unseen: nothing is linked, and the program has never run on Windows. Debian has no Qt
# for Windows; this system's Qt headers serve, as they follow the compiler's _WIN32 (Q_OS_WIN)
# and the Windows side needs Qt Core alone. The history's other files are compiled with it, as
# a Windows build would.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
qt=$(pkg-config --variable=includedir Qt6Core)
for source in history/unHistoryFile_windows.cpp history/unHistoryFile.cpp \
    history/unHistoryLines.cpp history/unHistoryStore.cpp; do
    "$compiler" -fsyntax-only -std=c++20 -Wall -Wextra -Wpedantic -Werror \
        -DUNICODE -D_UNICODE -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII \
        -DQT_NO_CAST_FROM_BYTEARRAY -DQT_USE_QSTRINGBUILDER \
        -isystem "$qt" -isystem "$qt/QtCore" -Ihistory -Itoolkit "$source"
done
echo "The Windows side compiles (syntax and types only)."
