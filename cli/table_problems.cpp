#include "cli/table_problems.h"

#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

std::u16string Number(uint32_t value) { return platform::FromUtf8(std::to_string(value)); }

bool IsFixedTable(const std::u16string& name) {
    return name == kDisksTable || name == kGroupsTable;
}

bool TableFileExists(CCatalogDatabase& database, const std::u16string& table) {
    const std::u16string path = database.GetFolder() + table + u".tbl";
    return platform::GetFileAttributes(path.c_str()) != platform::kInvalidAttributes;
}

// A path as a user of this platform writes it.
std::u16string Shown(std::u16string path) {
#ifndef _WIN32
    for (char16_t& c : path) {
        if (c == u'\\') c = u'/';
    }
#endif
    return path;
}

}  // namespace

std::u16string ProblemText(const TABLEPROBLEM& problem) {
    std::u16string text = u"table " + problem.table;
    if (problem.diskId != 0) {
        text += u" (disk " + Number(problem.diskId);
        if (!problem.catalog.empty()) text += u" \"" + problem.catalog + u"\"";
        text += u")";
    }
    return text + u": " + problem.text;
}

std::u16string CleanUpHint(CCatalogDatabase& database, const TABLEPROBLEM& problem) {
    if (problem.table.empty() || IsFixedTable(problem.table)) return {};
    if (problem.diskId != 0 && !TableFileExists(database, problem.table)) {
        return u"disk " + Number(problem.diskId) + u" has no table: 'vornic-cli delete disk " +
               Number(problem.diskId) + u" --yes' removes its row";
    }
    if (problem.diskId == 0 && TableFileExists(database, problem.table)) {
        return u"no disk names the table " + problem.table + u": delete " + problem.table +
               u".tbl and " + problem.table + u".idx from " + Shown(database.GetFolder()) +
               u" to remove it";
    }
    return {};
}
