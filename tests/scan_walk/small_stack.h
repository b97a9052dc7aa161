// Runs a function on a thread of its own with the 64 KiB stack the scan thread gets, and waits
// for it. False when no such thread could be started.
#pragma once

#include <functional>

bool RunOnSmallStack(const std::function<void()>& fn);
