#!/usr/bin/env bash
# Compiles the Windows sides of the history and of the profile folder's lock with MinGW-w64's
# g++, syntax and types only, so they cannot rot unseen: nothing is linked, and the program has
# never run on Windows. Debian has no Qt for Windows; this system's Qt headers serve, as they
# follow the compiler's _WIN32 (Q_OS_WIN) and those sides need Qt Core alone. The history's
# other files are compiled with it, as a Windows build would.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=x86_64-w64-mingw32-g++-posix
qt=$(pkg-config --variable=includedir Qt6Core)
for source in history/unHistoryFile_windows.cpp history/unHistoryFile.cpp \
    history/unHistoryLines.cpp history/unHistoryStore.cpp webcontrol/profile/unFolderLock.cpp; do
    "$compiler" -fsyntax-only -std=c++20 -Wall -Wextra -Wpedantic -Werror \
        -DUNICODE -D_UNICODE -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII \
        -DQT_NO_CAST_FROM_BYTEARRAY -DQT_USE_QSTRINGBUILDER \
        -isystem "$qt" -isystem "$qt/QtCore" -Ihistory -Itoolkit -Iwebcontrol/profile "$source"
done
echo "The Windows sides compile (syntax and types only)."
