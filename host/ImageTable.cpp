/*
 * Maps host command ids to images. A fixed table pairs each command with an image kind and a
 * normal and hot image, and FindCommandImage scans it in order. A command can have one entry per
 * kind, as ID_EDIT_PROPERTIES does: strip indexes for the menu kind and icon resource ids for the
 * toolbar kind.
 */
#include "host/ImageTable.h"

#include "host/resource.h"

namespace {

const COMMANDIMAGE kCommandImages[] = {
    {ID_FILE_PRINT, kImageMenuStrip, 14, 15},
    {ID_EDIT_RENAME, kImageMenuStrip, 4, 5},
    {ID_EDIT_DELETE, kImageMenuStrip, 6, 7},
    {ID_TREE_SEARCH, kImageMenuStrip, 8, 9},
    {ID_EDIT_PROPERTIES, kImageMenuStrip, 10, 11},
    {ID_VIEW_REFRESH, kImageMenuStrip, 12, 13},
    {ID_TOOLS_EXPORT_IMPORT, kImageMenuStrip, 16, 17},
    {ID_TOOLS_OPTIONS, kImageMenuStrip, 18, 19},
    {ID_TOOLS_DATABASE, kImageMenuStrip, 20, 21},
    {ID_HELP_NEW_VERSION, kImageMenuStrip, 22, 23},
    {ID_RESERVED_32774, kImageMenuStrip, 2, 3},
    {ID_VIEW_FOLDERS, kImageToolbarIcons, IDI_TB_FOLDERS, IDI_TB_FOLDERS_HOT},
    {ID_VIEW_SEARCH, kImageToolbarIcons, IDI_TB_SEARCH, IDI_TB_SEARCH_HOT},
    {ID_EDIT_PROPERTIES, kImageToolbarIcons, IDI_TB_PROPERTIES, IDI_TB_PROPERTIES_HOT},
    {ID_EDIT_DELETE, kImageToolbarIcons, IDI_TB_DELETE, IDI_TB_DELETE_HOT},
    {ID_NEW_CATALOG_FIRST, kImageToolbarIcons, IDI_TB_CREATE, IDI_TB_CREATE_HOT},
    {ID_VIEW_UP, kImageToolbarIcons, IDI_TB_UP, IDI_TB_UP_HOT},
    {ID_VIEW_LARGE_ICONS, kImageToolbarIcons, IDI_TB_VIEW_TYPE, IDI_TB_VIEW_TYPE_HOT},
};

}  // namespace

// Scans linearly and returns the first entry that matches both command and kind; the pointer stays
// valid because the table is static.
const COMMANDIMAGE* FindCommandImage(UINT command, int kind) {
    for (const COMMANDIMAGE& entry : kCommandImages) {
        if (entry.command == command && entry.kind == kind)
            return &entry;
    }
    return nullptr;
}
