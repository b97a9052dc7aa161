/*
 * Loads the module under test from its build path and builds a catalog object through its exported
 * class factory. Encodes group, catalog and folder elements as little-endian byte vectors, and
 * turns folder answers into values that can be compared. The two recording classes keep every
 * browse, change and menu item the module reports, so a test can compare them after the call.
 * ModuleInstance sends the window helpers' resource lookups to the loaded module.
 */
#include "tests/ui_folders/folder_test_support.h"

namespace foldertest {

namespace {

// Turns the build's slash path into a drive path: "Z:" goes in front and each '/' becomes '\', so
// /out/lib.dll gives Z:\out\lib.dll. Other bytes are widened one by one, not decoded as text.
std::wstring ModulePath() {
    const std::string unixPath = FERRANE_DLL_PATH;
    std::wstring path = L"Z:";
    for (char c : unixPath)
        path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return path;
}

}  // namespace

HMODULE FerraneModule() {
    // The function-local static loads the module on the first call and never frees it. A failed
    // load stays null for every later call.
    static HMODULE module = LoadLibraryW(ModulePath().c_str());
    return module;
}

IVornicCatalog* NewCatalog() {
    HMODULE module = FerraneModule();
    if (module == nullptr)
        return nullptr;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The exported address goes through a plain function-pointer type before it is cast to the
    // factory entry's type.
    auto entry = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    if (entry == nullptr)
        return nullptr;
    IClassFactory* factory = nullptr;
    if (FAILED(entry(CLSID_FerraneCatalog, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    IVornicCatalog* catalog = nullptr;
    // The CreateInstance result is not checked. On failure catalog keeps its null, and that null
    // is what the caller gets.
    factory->CreateInstance(nullptr, IID_IVornicCatalog, reinterpret_cast<void**>(&catalog));
    factory->Release();
    return catalog;
}

Bytes ListBytes(const DCITEMID* list) {
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    // GetItemIdListSize counts the terminator, so the copy ends with it.
    return list != nullptr ? Bytes(p, p + GetItemIdListSize(list)) : Bytes{};
}

namespace {
// Writes little-endian: 0x01020304 goes in as the bytes 04 03 02 01.
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

// All three builders use one layout: a two-byte little-endian size that counts itself, a kind byte
// (0 group, 1 catalog, 2 folder), then the ids. One id gives 2+1+4 = 7 bytes.
Bytes GroupElement(uint32_t id) {
    Bytes b = {7, 0, 0};
    PutU32(b, id);
    return b;
}

Bytes CatalogElement(uint32_t id) {
    Bytes b = {7, 0, 1};
    PutU32(b, id);
    return b;
}

// Two ids make 2+1+4+4 = 11 bytes, with the item id before the disk id.
Bytes FolderElement(uint32_t itemId, uint32_t diskId) {
    Bytes b = {11, 0, 2};
    PutU32(b, itemId);
    PutU32(b, diskId);
    return b;
}

Bytes MakeList(const std::vector<Bytes>& elements) {
    Bytes list;
    for (const Bytes& e : elements)
        list.insert(list.end(), e.begin(), e.end());
    // Two zero bytes form an element of size zero, which ends the list.
    list.push_back(0);
    list.push_back(0);
    return list;
}

Bytes FirstItem(const Bytes& list) {
    if (list.size() < 2)
        return {};
    // Reads the first element's size from its first two bytes and clamps it to the list. A
    // nine-byte list holding a group element yields its first seven bytes.
    const size_t cb = list[0] | list[1] << 8;
    return Bytes(list.begin(), list.begin() + std::min(cb, list.size()));
}

std::wstring Result(HRESULT hr) {
    if (hr == E_FAIL)
        return L"<E_FAIL>";
    if (hr == E_NOTIMPL)
        return L"<E_NOTIMPL>";
    wchar_t text[32];
    swprintf(text, 32, L"<0x%08lX>", static_cast<unsigned long>(hr));
    return text;
}

std::wstring NameOf(IVornicFolder* folder, const Bytes& item) {
    Bytes list = item.empty() ? Bytes{} : MakeList({item});
    LPWSTR name = nullptr;
    // An empty item gives a null list, which asks for the folder's own name. The returned string
    // is copied, then freed with CoTaskMemFree.
    const HRESULT hr = folder->GetDisplayName(AsList(list), &name);
    if (FAILED(hr))
        return Result(hr);
    std::wstring text = name != nullptr ? name : L"<null>";
    CoTaskMemFree(name);
    return text;
}

std::vector<Bytes> Children(IVornicFolder* folder) {
    std::vector<Bytes> children;
    DCITEMID* item = nullptr;
    // Each EnumNext hands out a module-allocated list, which is copied before it is freed; only
    // its first element is kept. Any failing result ends the loop, and so does passing 100000
    // children if the enumerator never stops.
    while (SUCCEEDED(folder->EnumNext(&item))) {
        const Bytes bytes = ListBytes(item);
        CoTaskMemFree(item);
        children.push_back(FirstItem(bytes));
        if (children.size() > 100000)
            break;
    }
    return children;
}

HRESULT CRecordingBrowser::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // Hands out itself for IUnknown and the browser interface. The count starts at 1 and nothing
    // deletes the object, since tests keep it on the stack.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicBrowser)) {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT CRecordingBrowser::BrowseTo(DCITEMID* list, UINT) {
    browsed.push_back(ListBytes(list));
    return S_OK;
}

HRESULT CRecordingBrowser::GetViewWindow(HWND* window) {
    if (window == nullptr)
        return E_FAIL;
    *window = GetDesktopWindow();
    return S_OK;
}

HRESULT CRecordingBrowser::NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) {
    // A null name is recorded as "<null>", so it compares as text.
    changes.push_back({ListBytes(list), ListBytes(item), event, name ? name : L"<null>"});
    return S_OK;
}

HRESULT CRecordingMenu::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    // AddRef and Release return fixed counts here, so no reference is taken.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicMenu)) {
        *ppv = this;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOTIMPL;
}

HRESULT CRecordingMenu::AppendItem(LPCWSTR text, UINT flags, UINT_PTR command, VORNICIMAGES images,
                                   int image, int hotImage) {
    // hasImages is true only when an image list is given and it holds more images than the hot
    // index, so the hot image exists in it.
    items.push_back({text ? text : L"<null>", flags, command,
                     images != nullptr && ImageList_GetImageCount(images) > hotImage, image,
                     hotImage});
    return S_OK;
}

}  // namespace foldertest

// The module's window helpers linked into the tests take their pictures from the real module.
namespace ferrane {
// The window helpers linked into the test program ask for the module instance to load their
// pictures. Returning the loaded DLL makes them find its resources.
HINSTANCE ModuleInstance() {
    return foldertest::FerraneModule();
}
}  // namespace ferrane
