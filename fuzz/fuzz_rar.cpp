// Arbitrary bytes opened as a RAR archive only, every folder then walked.
#include "fuzz/archive_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzArchive(data, size, ARCHIVE_RAR);
    return 0;
}
