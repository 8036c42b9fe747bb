// The game library of the emulated handheld (gx.dll), declared in our own
// words. The engine loads gx.dll at run time and looks its entries up by
// their decorated names, listed here beside each entry.
#pragma once

#include <windows.h>

#define GX_NAME_OPEN_INPUT u"?GXOpenInput@@YAHXZ"
#define GX_NAME_CLOSE_INPUT u"?GXCloseInput@@YAHXZ"

typedef int (*GXOpenInputProc)();
typedef int (*GXCloseInputProc)();

int GXOpenInput();
int GXCloseInput();
