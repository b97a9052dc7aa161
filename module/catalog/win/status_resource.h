// Resource ids of the status dialog and its animations (status_dlg.rc, part of Ferrane.dll).
#pragma once

#define IDD_STATUS 222
#define IDC_STATUS_PROGRESS 213
#define IDC_STATUS_LABEL 1025
#define IDC_STATUS_ANIMATE 1028
#define IDR_AVI_DELETE 213
#define IDR_AVI_MOVE 224
