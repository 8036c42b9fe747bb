// The game library of the emulated handheld (gx.dll), declared in our own
// words. The engine loads gx.dll at run time and looks its entries up by
// their decorated names, listed here beside each entry.
#pragma once

#include <windows.h>

#define GX_NAME_OPEN_INPUT u"?GXOpenInput@@YAHXZ"
#define GX_NAME_CLOSE_INPUT u"?GXCloseInput@@YAHXZ"
#define GX_NAME_OPEN_DISPLAY u"?GXOpenDisplay@@YAHPAUHWND__@@K@Z"
#define GX_NAME_CLOSE_DISPLAY u"?GXCloseDisplay@@YAHXZ"
#define GX_NAME_GET_DISPLAY_PROPERTIES u"?GXGetDisplayProperties@@YA?AUGXDisplayProperties@@XZ"
#define GX_NAME_SET_VIEWPORT u"?GXSetViewport@@YAHKKKK@Z"
#define GX_NAME_SUSPEND u"?GXSuspend@@YAHXZ"
#define GX_NAME_RESUME u"?GXResume@@YAHXZ"
#define GX_NAME_BEGIN_DRAW u"?GXBeginDraw@@YAPAXXZ"
#define GX_NAME_END_DRAW u"?GXEndDraw@@YAHXZ"

// GXOpenDisplay's flag: the program takes the whole screen.
#define GX_FULLSCREEN 0x01

// GXDisplayProperties::ffFormat bits.
#define kfLandscape 0x8
#define kfPalette 0x10
#define kfDirect 0x20
#define kfDirect555 0x40
#define kfDirect565 0x80
#define kfDirect888 0x100
#define kfDirect444 0x200
#define kfDirectInverted 0x400

// The display as GAPI describes it: size in pixels, the bytes from a pixel
// to its right neighbour and to the one below (either may be negative), the
// depth and the format bits.
struct GXDisplayProperties {
    DWORD cxWidth;
    DWORD cyHeight;
    LONG cbxPitch;
    LONG cbyPitch;
    LONG cBPP;
    DWORD ffFormat;
};

typedef int (*GXOpenInputProc)();
typedef int (*GXCloseInputProc)();
typedef int (*GXOpenDisplayProc)(HWND window, DWORD flags);
typedef int (*GXCloseDisplayProc)();
typedef GXDisplayProperties (*GXGetDisplayPropertiesProc)();
typedef int (*GXSetViewportProc)(DWORD top, DWORD height, DWORD reserved1, DWORD reserved2);
typedef int (*GXSuspendProc)();
typedef int (*GXResumeProc)();
typedef void* (*GXBeginDrawProc)();
typedef int (*GXEndDrawProc)();

int GXOpenInput();
int GXCloseInput();
// Opens the display for the window; 1 on success, 0 when it is already open
// or the device refuses.
int GXOpenDisplay(HWND window, DWORD flags);
int GXCloseDisplay();
GXDisplayProperties GXGetDisplayProperties();
// Limits drawing to the rows from `top` over `height`; 1 while open.
int GXSetViewport(DWORD top, DWORD height, DWORD reserved1, DWORD reserved2);
int GXSuspend();
int GXResume();
// The frame buffer's pixel (0, 0) for one draw, or null (display not open,
// suspended, or a draw already begun).
void* GXBeginDraw();
// Ends the draw and presents the frame; 0 when no draw was begun.
int GXEndDraw();

// ---- the harness's knobs for the display entries (host/ and tests only) ----
namespace host {

// GXOpenDisplay fails (answers 0) while set.
void SetGapiOpenDisplayFails(bool fails);
// The format bits GXGetDisplayProperties reports; 0 (after a reset): the
// bits that match the screen's layout.
void SetGapiFormatFlags(DWORD flags);
bool IsGapiDisplayOpen();
bool IsGapiSuspended();
// The last viewport set (top, height); both 0 when none was set since the
// display opened.
void GapiViewport(DWORD* top, DWORD* height);
// Part of ResetDevice.
void ResetGapi();

}  // namespace host
