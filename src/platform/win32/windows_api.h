#pragma once

// windows.h without the macros that would rename our procedures of the same names in
// platform/fs.h (the W functions are called by their full names). Include this in
// place of windows.h wherever platform/fs.h is used too.
#include <windows.h>

#undef CopyFile
#undef MoveFile
#undef DeleteFile
#undef ReplaceFile
