// Ctrl-C during "vornic-cli scan" cancels the scan the way the wizard's Cancel button does:
// it raises the scan's cancel flag, and the catalog keeps what was scanned.
#pragma once

// SIGINT on Linux, a console control handler on Windows; Remove restores the default.
void InstallScanCancelHandler();
void RemoveScanCancelHandler();
