// A small scene that exercises the display's main roads: fills, a plain and
// a colour-keyed blit, and text in the built-in font. The end-to-end tests
// draw it and compare the captured frame; the test application draws it on
// request so a person can look at it in the desktop window.
#pragma once

#include "engine/runtime/application.h"

// Draws the scene of the given frame (1, 2, ...) on the display's back buffer.
void DrawScene(ClassApplication& app, int frame);

// The scene with the alpha and transformed roads on top: an alpha image, a
// line of text in an alpha font, a turned and scaled colour-keyed image and
// an alpha image turned by 45 degrees at half size.
void DrawAlphaScene(ClassApplication& app, int frame);
