// Arbitrary bytes opened as an LHA archive only, every folder then walked.
#include "fuzz/archive_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArchive(data, size, ARCHIVE_LHA);
    return 0;
}
