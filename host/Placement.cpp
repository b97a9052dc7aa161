/*
 * Fits a stored window rectangle to the current monitors, clamping its size between the minimum
 * and the work area and moving it into the nearest work area only when it touches no monitor.
 */
#include "host/Placement.h"

#include <algorithm>
#include <climits>

RECT FitPlacement(const RECT& stored, SIZE minimum) {
    // Stored values are DWORDs that may hold anything: work in 64 bits until clamped.
    long long left = stored.left;
    long long top = stored.top;
    long long width = static_cast<long long>(stored.right) - stored.left;
    long long height = static_cast<long long>(stored.bottom) - stored.top;

    // Width and height count as at least 1 so an empty or inverted rectangle still has an area to
    // test against the monitors.
    RECT probe = {static_cast<LONG>(left), static_cast<LONG>(top),
                  static_cast<LONG>(std::clamp<long long>(left + std::max(width, 1LL), INT_MIN,
                                                          INT_MAX)),
                  static_cast<LONG>(std::clamp<long long>(top + std::max(height, 1LL), INT_MIN,
                                                          INT_MAX))};
    HMONITOR onScreen = MonitorFromRect(&probe, MONITOR_DEFAULTTONULL);
    HMONITOR nearest = onScreen ? onScreen : MonitorFromRect(&probe, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // Used when no monitor information can be read.
    RECT work = {0, 0, 1024, 768};
    if (nearest && GetMonitorInfoW(nearest, &info))
        work = info.rcWork;
    long long workWidth = work.right - work.left;
    long long workHeight = work.bottom - work.top;

    // The minimum wins over a smaller work area. Example: width 3000, work width 1920, minimum 400
    // gives 1920; width -50 gives 400.
    width = std::clamp<long long>(width, minimum.cx, std::max<long long>(workWidth, minimum.cx));
    height =
        std::clamp<long long>(height, minimum.cy, std::max<long long>(workHeight, minimum.cy));
    if (!onScreen) {
        // Example: a work area from 0 to 1920 and width 1920 leave only left 0; a window wider
        // than the area is pinned to its left edge.
        left = std::clamp<long long>(left, work.left, std::max<long long>(work.left,
                                                                          work.right - width));
        top = std::clamp<long long>(top, work.top, std::max<long long>(work.top,
                                                                       work.bottom - height));
    }
    return {static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
            static_cast<LONG>(top + height)};
}
