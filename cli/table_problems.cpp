#include "cli/table_problems.h"

#include "cli/cli.h"
#include "platform/text.h"

std::u16string ProblemText(const TABLEPROBLEM& problem) {
    // Names are shown as plain output shows them: a hostile name cannot reach the terminal.
    const auto shown = [](const std::u16string& name) {
        return platform::FromUtf8(PlainField(name));
    };
    std::u16string text = u"table " + shown(problem.table);
    if (problem.diskId != 0) {
        text += u" (disk " + platform::FromUtf8(std::to_string(problem.diskId));
        if (!problem.catalog.empty()) text += u" \"" + shown(problem.catalog) + u"\"";
        text += u")";
    }
    return text + u": " + platform::FromUtf8(PlainField(problem.text, true));
}
