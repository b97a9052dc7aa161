// The texts and settings names of the new-catalog wizard.
#pragma once

#include <windows.h>

// Title text for the wizard sheet itself; message boxes use kMessageCaption instead.
inline constexpr wchar_t kWizardCaption[] = L"Vezu Daru Catalog Wizard";
// Caption of the error box that the scan page shows for each error the scan reports.
inline constexpr wchar_t kMessageCaption[] = L"Vornic 2006";
// What the wizard gives back after the scan page's automatic Finish.
inline constexpr INT_PTR kWizardFinishResult = 0x3025;

// Each subtitle is handed to its page's CWizardPage constructor, one per page.
inline constexpr wchar_t kWelcomeSubtitle[] =
    L"Select source disk drive or folder, group and catalog name.";
inline constexpr wchar_t kOptionsSubtitle[] =
    L"Select cataloging options. Include and exclude masks, file date and file size.";
inline constexpr wchar_t kOptions2Subtitle[] =
    L"Select file types which will be scanned for internal information.";
inline constexpr wchar_t kScanSubtitle[] = L"Scaning source directory and file information.";

inline constexpr wchar_t kBrowseTitle[] = L"Choose folder or disk to catalogue";
inline constexpr wchar_t kRootGroupName[] = L"Vezu Darus";

// Refusals of the pages.
inline constexpr wchar_t kSourceMissing[] =
    L"The source \"%s\" does not exist. Choose a drive or folder that exists.";
// Each "%s" in a source refusal takes the chosen source path.
inline constexpr wchar_t kSourceNotFolder[] =
    L"The source \"%s\" is a file, not a drive or folder. Choose a drive or folder.";
inline constexpr wchar_t kSourceUnreadable[] =
    L"The source \"%s\" cannot be read. Check that the disk is in the drive and that you may "
    L"open the folder.";
// Shown by the options page when the size filter is on and the "from" size exceeds the "to" size;
// the page then stays and focus goes to the first size field.
inline constexpr wchar_t kSizeRangeReversed[] =
    L"The first size must not be larger than the second. Correct the size range.";
inline constexpr wchar_t kDateRangeReversed[] =
    L"The date range ends before it starts. Correct the dates.";

// The "WizDefaults" values.
inline constexpr wchar_t kDefaultGroup[] = L"DefaultGroup";
// Written from SCANOPTIONS::type when the scan page opens, next to DefaultGroup and the eight Scan
// flags.
inline constexpr wchar_t kDefaultType[] = L"DefaultType";
// The eight Scan names pair with the check boxes and SCANOPTIONS fields in kFlagControls; each
// stores 0 or 1.
inline constexpr wchar_t kScanArchives[] = L"ScanArchives";
inline constexpr wchar_t kScanAudio[] = L"ScanAudio";
inline constexpr wchar_t kScanDoc[] = L"ScanDOC";
inline constexpr wchar_t kScanExec[] = L"ScanExec";
inline constexpr wchar_t kScanHtml[] = L"ScanHtml";
inline constexpr wchar_t kScanImages[] = L"ScanImages";
inline constexpr wchar_t kScanPdf[] = L"ScanPDF";
inline constexpr wchar_t kScanVideo[] = L"ScanVideo";
