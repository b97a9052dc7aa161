// Resource ids of Ferrane.dll.
#pragma once

#define IDI_MODULE 101
#define IDB_COMMANDS 102

// The icon table: root, closed and open folder, archive, then disk types 1 to 12 (the
// catalog kind's own icon is IDI_MODULE).
#define IDI_ROOT 110
#define IDI_FOLDER 111
#define IDI_FOLDER_OPEN 112
#define IDI_ARCHIVE 114
#define IDI_DISK_CDR 115
#define IDI_DISK_CDRW 116
#define IDI_DISK_CDROM 117
#define IDI_DISK_DVDR 118
#define IDI_DISK_DVDROM 119
#define IDI_DISK_DVDRAM 120
#define IDI_DISK_HARD 121
#define IDI_DISK_OPTICAL 122
#define IDI_DISK_FLOPPY 123
#define IDI_DISK_ZIP 124
#define IDI_DISK_TAPE 125
#define IDI_DISK_VARIOUS 126

// Fixed images of the file-type image lists besides folder and archive.
#define IDI_FILE_UNKNOWN 130
#define IDI_FILE_APPLICATION 131

// The two sort arrows of the list headers (descending, ascending), white where transparent.
#define IDB_SORT_ARROWS 140
