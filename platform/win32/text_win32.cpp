#include <windows.h>

#include "platform/text.h"

namespace platform {

std::u16string FromAnsi(const char* bytes, std::size_t n) {
    if (n == 0) return {};
    std::u16string out;
    // Converted in pieces so that a length beyond int never reaches the API.
    constexpr std::size_t kPiece = 1 << 24;
    for (std::size_t done = 0; done < n;) {
        const int piece = int(n - done < kPiece ? n - done : kPiece);
        const int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes + done, piece, nullptr, 0);
        if (chars <= 0) break;
        const std::size_t at = out.size();
        out.resize(at + chars);
        MultiByteToWideChar(CP_THREAD_ACP, 0, bytes + done, piece,
                            reinterpret_cast<wchar_t*>(&out[at]), chars);
        done += piece;
    }
    return out;
}

}  // namespace platform
