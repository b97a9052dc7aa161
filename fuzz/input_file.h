// For targets whose code under test reads a file by its path: a scratch folder of this process
// and the fuzz input written into it.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

// /tmp/<target>_<pid>, created on the spot.
inline std::u16string MakeScratchFolder(const std::string& target) {
    std::u16string folder = platform::FromUtf8("/tmp/" + target + "_" + std::to_string(getpid()));
    platform::CreateDirectoryTree(folder);
    return folder;
}

// Replaces the file at path by the input bytes; false when it cannot be written.
inline bool WriteInputFile(const std::u16string& path, const uint8_t* data, size_t size) {
    platform::File f;
    if (!f.Open(path.c_str(), platform::kAccessWrite, 0, platform::Disposition::CreateAlways))
        return false;
    return size == 0 || platform::WriteExact(f.Get(), data, uint32_t(size));
}
