// Resource ids of the new-catalog wizard (new_catalog.rc, part of Ferrane.dll).
#pragma once

#define IDB_WIZARD_HEADER 225
#define IDB_WIZARD_PAGE 226
#define IDI_WIZARD_BROWSE 222

#define IDD_WIZ_WELCOME 209
#define IDD_WIZ_OPTIONS 225
#define IDD_WIZ_OPTIONS2 226
#define IDD_WIZ_SCAN 227

// Every page: the band at its left.
#define IDC_WIZ_BAND 1100

// The first page.
#define IDC_WIZ_SOURCE 1101
#define IDC_WIZ_BROWSE 1102
#define IDC_WIZ_GROUP 1103
#define IDC_WIZ_NAME 1104
#define IDC_WIZ_TYPE 1105

// The second page.
#define IDC_WIZ_INCLUDE 1111
#define IDC_WIZ_EXCLUDE 1112
#define IDC_WIZ_SUBFOLDERS 1113
#define IDC_WIZ_CHECK_DATE 1114
#define IDC_WIZ_DATE_FROM 1115
#define IDC_WIZ_DATE_TO 1116
#define IDC_WIZ_CHECK_SIZE 1117
#define IDC_WIZ_SIZE_FROM 1118
#define IDC_WIZ_SIZE_FROM_SPIN 1119
#define IDC_WIZ_SIZE_TO 1120
#define IDC_WIZ_SIZE_TO_SPIN 1121

// The third page.
#define IDC_WIZ_ARCHIVES 1131
#define IDC_WIZ_EXTRACT_GROUP 1132
#define IDC_WIZ_AUDIO 1133
#define IDC_WIZ_EXEC 1134
#define IDC_WIZ_HTML 1135
#define IDC_WIZ_IMAGES 1136
#define IDC_WIZ_DOC 1137
#define IDC_WIZ_PDF 1138
#define IDC_WIZ_VIDEO 1139

// The scan page.
#define IDC_WIZ_FOLDER 1141
#define IDC_WIZ_PROGRESS 1142
#define IDC_WIZ_FILES 1143
