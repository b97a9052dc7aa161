// Resource identifiers of Vornic.exe.
#pragma once

// The main frame's shared id: menu, large icon, title string.
#define IDR_MAINFRAME 128
#define IDI_SMALL 137
#define IDD_ABOUTBOX 100
#define IDS_SOCKETS_FAILED 104

#define IDC_ABOUT_ICON 1000
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_MODULES 1002

// Command ids shared with the frame's full command table.
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
