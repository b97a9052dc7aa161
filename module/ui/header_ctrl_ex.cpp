/*
 * Adds sort arrows to an existing list-view header control. Attach loads the two-arrow bitmap into
 * an image list the object owns and hands that list to the header. SetSortMark records a column's
 * mark and sets or clears that column's image, while GetSortMark answers from the recorded marks
 * without asking the window. SetSortMark changes nothing on screen until Attach has given it a
 * window, and the destructor takes the image list back from the header before destroying it.
 */
#include "module/ui/header_ctrl_ex.h"

#include "module/ui/module_state.h"
#include "module/ui/resource.h"

namespace ferrane {

namespace {

constexpr int kArrowSize = 16;
// The arrows' bitmap is white where it is transparent.
constexpr COLORREF kArrowMask = RGB(255, 255, 255);

}  // namespace

CHeaderCtrlEx::~CHeaderCtrlEx() {
    // The header is detached only while it still uses this object's list, so it is not left
    // holding a destroyed handle and a list set by someone else is not removed.
    if (m_header != nullptr && IsWindow(m_header) &&
        reinterpret_cast<HIMAGELIST>(SendMessageW(m_header, HDM_GETIMAGELIST, 0, 0)) == m_images) {
        SendMessageW(m_header, HDM_SETIMAGELIST, 0, 0);
    }
    if (m_images != nullptr)
        ImageList_Destroy(m_images);
}

bool CHeaderCtrlEx::Attach(HWND header) {
    m_header = header;
    // Marks recorded for a previous header do not carry over to the new one.
    m_marks.clear();
    if (m_images == nullptr) {
        HBITMAP arrows = static_cast<HBITMAP>(
            LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(IDB_SORT_ARROWS), IMAGE_BITMAP, 0, 0, 0));
        if (arrows == nullptr)
            return false;
        // The list is made only once per object, and later Attach calls reuse it.
        // ImageList_AddMasked cuts the strip into 16-pixel images, so a 32-pixel-wide bitmap gives
        // image 0 (descending) and image 1 (ascending).
        m_images = ImageList_Create(kArrowSize, kArrowSize, ILC_COLOR24 | ILC_MASK, 2, 0);
        if (m_images != nullptr && ImageList_AddMasked(m_images, arrows, kArrowMask) < 0) {
            ImageList_Destroy(m_images);
            m_images = nullptr;
        }
        // The image list keeps its own copy of the pixels, so the loaded bitmap is freed on both
        // success and failure.
        DeleteObject(arrows);
        if (m_images == nullptr)
            return false;
    }
    SendMessageW(m_header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images));
    return true;
}

bool CHeaderCtrlEx::SetSortMark(int column, int mark) {
    // Only -1, 0 and 1 are accepted.
    if (mark < kSortNone || mark > kSortAscending)
        return false;
    // The mark is recorded before the window is touched, so GetSortMark reports it even when this
    // call returns false.
    m_marks[column] = mark;
    // Reading the item first keeps its other format bits, such as text alignment, when the image
    // bits are changed.
    HDITEMW item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    if (m_header == nullptr ||
        !SendMessageW(m_header, HDM_GETITEMW, WPARAM(column), reinterpret_cast<LPARAM>(&item)))
        return false;
    if (mark == kSortNone) {
        item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
        item.iImage = 0;
    } else {
        item.fmt |= HDF_IMAGE | HDF_BITMAP_ON_RIGHT;
        // The mark doubles as the image index: 0 shows the descending arrow and 1 the ascending
        // one.
        item.iImage = mark;
    }
    return SendMessageW(m_header, HDM_SETITEMW, WPARAM(column), reinterpret_cast<LPARAM>(&item)) !=
           0;
}

int CHeaderCtrlEx::GetSortMark(int column) const {
    const auto found = m_marks.find(column);
    return found != m_marks.end() ? found->second : kSortNone;
}

}  // namespace ferrane
