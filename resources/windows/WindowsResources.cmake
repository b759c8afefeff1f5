# The Windows build's resources: icon, version information and manifest in one .rc.
# The WIN32 build (shell/CMakeLists.txt) and the resource test (this file run with cmake -P)
# both go through tamberly_configure_windows_resources, so what is tested is what is built.
#
#   cmake -DOUTPUT=<file.rc> -DFILE_VERSION=<a.b.c.d> -P WindowsResources.cmake

# The product's version moves on its own, not with each build of the file.
set(TAMBERLY_PRODUCT_VERSION 1.0.0.0)

# Four numbers as VERSIONINFO wants them; missing ones count as 0.
function(_tamberly_rc_version version out_numbers out_text)
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(SUBLIST parts 0 4 parts)
    list(JOIN parts "," numbers)
    list(JOIN parts "." text)
    set(${out_numbers} "${numbers}" PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# Writes the .rc to <output> for a program of file version <file_version>, and sets
# TAMBERLY_WINDOWS_RESOURCE_INPUTS to the files it pulls in.
function(tamberly_configure_windows_resources output file_version)
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    _tamberly_rc_version("${file_version}" TAMBERLY_RC_FILEVERSION TAMBERLY_RC_FILEVERSION_TEXT)
    _tamberly_rc_version("${TAMBERLY_PRODUCT_VERSION}"
        TAMBERLY_RC_PRODUCTVERSION TAMBERLY_RC_PRODUCTVERSION_TEXT)
    set(TAMBERLY_RC_ICON ${here}/mainicon.ico)
    set(TAMBERLY_RC_MANIFEST ${here}/TamberlyPreviewBrowser.manifest)
    configure_file(${here}/TamberlyPreviewBrowser.rc.in ${output} @ONLY)
    set(TAMBERLY_WINDOWS_RESOURCE_INPUTS ${TAMBERLY_RC_ICON} ${TAMBERLY_RC_MANIFEST} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT OUTPUT OR NOT FILE_VERSION)
        message(FATAL_ERROR "usage: cmake -DOUTPUT=<file.rc> -DFILE_VERSION=<a.b.c.d> -P ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    tamberly_configure_windows_resources("${OUTPUT}" "${FILE_VERSION}")
endif()
