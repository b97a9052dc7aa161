// CHeaderCtrlEx: the column header of the module's lists in details view. It shows the sort
// direction as an arrow image on the sort column.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>

namespace ferrane {

// Sort marks of a column.
enum : int { kSortNone = -1, kSortDescending = 0, kSortAscending = 1 };

class CHeaderCtrlEx {
public:
    CHeaderCtrlEx() = default;
    CHeaderCtrlEx(const CHeaderCtrlEx&) = delete;
    CHeaderCtrlEx& operator=(const CHeaderCtrlEx&) = delete;
    ~CHeaderCtrlEx();

    // Works on an existing header control (a list view's) from now on and gives it the two
    // arrow images. False when the images cannot be made.
    bool Attach(HWND header);
    HWND Window() const { return m_header; }

    // Stores the mark of a column and shows it: kSortNone takes the image away, a direction
    // puts its arrow (image 1 ascending, 0 descending) at the right of the column's text.
    // False when the column's item cannot be read or written.
    bool SetSortMark(int column, int mark);
    // The stored mark of a column; kSortNone when none was set.
    int GetSortMark(int column) const;

private:
    HWND m_header = nullptr;
    HIMAGELIST m_images = nullptr;
    std::map<int, int> m_marks;
};

}  // namespace ferrane
