// Where the frame opens: the stored rectangle, made usable on today's monitors.
#pragma once

#include <windows.h>

// The stored normal rectangle brought onto a monitor: a size below minimum grows to it, a size
// larger than the nearest monitor's work area shrinks to that area, and a rectangle that lies
// on no monitor at all (one removed since) is moved into the nearest monitor's work area.
RECT FitPlacement(const RECT& stored, SIZE minimum);
