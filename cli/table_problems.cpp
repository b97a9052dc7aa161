#include "cli/table_problems.h"

#include "platform/text.h"

std::u16string ProblemText(const TABLEPROBLEM& problem) {
    std::u16string text = u"table " + problem.table;
    if (problem.diskId != 0) {
        text += u" (disk " + platform::FromUtf8(std::to_string(problem.diskId));
        if (!problem.catalog.empty()) text += u" \"" + problem.catalog + u"\"";
        text += u")";
    }
    return text + u": " + problem.text;
}
