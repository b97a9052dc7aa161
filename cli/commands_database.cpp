// init, state, repair: the database operations of the host's database wizard.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/errors.h"
#include "cli/table_problems.h"
#include "module/catalog/catalog_database.h"
#include "platform/types.h"

namespace {

CCatalogDatabase& OpenDatabase(const CliContext& context) {
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(context.databasePath);
    return database;
}

}  // namespace

int RunInit(CliContext& context) {
    if (!ExpectNoArguments(context, "init")) return kExitUsage;
    platform::SetLastError(0);
    if (!OpenDatabase(context).CreateOrClean()) {
        return ReportDatabaseFailure(context, u"cannot create or clean the database",
                                     platform::GetLastError());
    }
    return kExitOk;
}

int RunState(CliContext& context) {
    if (!ExpectNoArguments(context, "state")) return kExitUsage;
    const uint32_t state = OpenDatabase(context).GetState(false);
    WriteOut(std::u16string(1, char16_t(u'0' + state)) + u"\n");
    return kExitOk;
}

int RunRepair(CliContext& context) {
    if (!ExpectNoArguments(context, "repair")) return kExitUsage;
    int result;
    std::vector<TABLEPROBLEM> unrepaired;
    CCatalogDatabase& database = OpenDatabase(context);
    platform::SetLastError(0);
    {
        CStderrProgress progress;
        result = database.CheckAndRepair(&progress, &unrepaired);
    }
    const uint32_t error = platform::GetLastError();
    for (const TABLEPROBLEM& problem : unrepaired) {
        WriteError(u"not repaired: " + ProblemText(problem));
        const std::u16string hint = CleanUpHint(database, problem);
        if (!hint.empty()) WriteError(hint);
    }
    if (!result) {
        return ReportDatabaseFailure(context, u"cannot check and repair the database",
                                     error != 0 ? error : platform::kErrorFileCorrupt);
    }
    return unrepaired.empty() ? kExitOk : kExitFailed;
}
