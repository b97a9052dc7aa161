/*
 * Gives the COM tests the built module's path in Windows form and the text form of a GUID, and
 * loads that module so a test can call its registration exports by name; when the load succeeded,
 * the destructor unregisters before unloading.
 */
#include "com_test_support.h"

namespace comtest {

std::wstring ModulePath() {
    const std::string unixPath = FERRANE_DLL_PATH;
    std::wstring path = L"Z:";
    // Each slash becomes a backslash and every other byte is widened as unsigned, so a byte above
    // 127 keeps its value.
    for (char c : unixPath) path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return path;
}

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

RegisteredModule::RegisteredModule() { m_module = LoadLibraryW(ModulePath().c_str()); }

RegisteredModule::~RegisteredModule() {
    if (m_module != nullptr) {
        Unregister();
        FreeLibrary(m_module);
    }
}

namespace {
HRESULT CallEntry(HMODULE module, const char* name) {
    using Entry = HRESULT(STDAPICALLTYPE*)();
    FARPROC proc = GetProcAddress(module, name);
    // A module without the export reports E_FAIL instead of calling through null.
    if (proc == nullptr) return E_FAIL;
    // Through void(*)() so that the compiler accepts the change of function type.
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc))();
}
}  // namespace

HRESULT RegisteredModule::Register() { return CallEntry(m_module, "DllRegisterServer"); }

HRESULT RegisteredModule::Unregister() { return CallEntry(m_module, "DllUnregisterServer"); }

}  // namespace comtest
