// The problems that `check` finds and `repair` could not mend, as the command line shows them.
#pragma once

#include <string>

#include "module/catalog/catalog_check.h"

// One line: "table T (disk N "NAME"): TEXT", the disk part only for a catalog's table. The
// text says what is wrong and, for a catalog row without its table or a table without its
// row, how to clean it up.
std::u16string ProblemText(const TABLEPROBLEM& problem);
