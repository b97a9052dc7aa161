// A second process for the sharing tests of the file layer.
//   file_share_probe open PATH ACCESS SHARE [hold]   opens an existing file
//   file_share_probe delete PATH
// Prints the Win32 code of the outcome (0 for success) on a line of its own. With "hold" the
// file stays open until standard input ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/text.h"

using namespace platform;

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "open") == 0) {
        const std::u16string path = PathFromPosix(argv[2]);
        const auto access = uint32_t(std::strtoul(argv[3], nullptr, 0));
        const auto share = uint32_t(std::strtoul(argv[4], nullptr, 0));
        File file;
        const bool opened = file.Open(path.c_str(), access, share, Disposition::OpenExisting);
        std::printf("%u\n", opened ? 0u : GetLastError());
        std::fflush(stdout);
        if (opened && argc >= 6 && std::strcmp(argv[5], "hold") == 0)
            while (std::getchar() != EOF) {
            }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "delete") == 0) {
        const std::u16string path = PathFromPosix(argv[2]);
        std::printf("%u\n", DeleteFile(path.c_str()) ? 0u : GetLastError());
        return 0;
    }
    std::fprintf(stderr, "usage: file_share_probe open PATH ACCESS SHARE [hold] | delete PATH\n");
    return 2;
}
