// How the display scale is found: the pieces of platform_scale that need
// no display, for the tests.
#pragma once

// DPI / 96 for a finite DPI above 0; otherwise 1.
float scale_from_dpi(float dpi);

// The value of the "Xft.dpi" entry in the text of an X resource database
// (lines of "name:<tabs or spaces>value"), or 0 when there is none or it is
// not a number above 0.
float xft_dpi_from_resources(const char* resources);
