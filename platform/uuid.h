// Names for new table files.
#pragma once

#include <string>

namespace platform {

// A new random UUID as 36 lower-case characters with hyphens
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"): UuidCreate and UuidToStringW on Windows, a
// version-4 UUID from the system's random source elsewhere. Empty on failure.
std::u16string NewUuidString();

}  // namespace platform
