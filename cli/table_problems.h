// The problems that `check` finds and `repair` could not mend, as the command line shows them.
#pragma once

#include <string>

#include "module/catalog/catalog_check.h"

class CCatalogDatabase;

// One line: "table T (disk N "NAME"): TEXT", the disk part only for a catalog's table.
std::u16string ProblemText(const TABLEPROBLEM& problem);

// How the user cleans up a catalog row whose table files are gone ("delete disk N") or table
// files that no catalog row names (delete the two files); empty for any other problem.
std::u16string CleanUpHint(CCatalogDatabase& database, const TABLEPROBLEM& problem);
