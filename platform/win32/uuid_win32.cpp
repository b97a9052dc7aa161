#include <windows.h>
#include <rpc.h>

#include "platform/uuid.h"

namespace platform {

std::u16string NewUuidString() {
    UUID uuid;
    // RPC_S_UUID_LOCAL_ONLY is still unique on this machine, which is all a table name needs.
    const RPC_STATUS status = UuidCreate(&uuid);
    if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return {};
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || text == nullptr) return {};
    std::u16string result(reinterpret_cast<const char16_t*>(text));
    RpcStringFreeW(&text);
    return result;
}

}  // namespace platform
