// init, state, repair: the database operations of the host's database wizard.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/errors.h"
#include "cli/table_problems.h"
#include "module/catalog/catalog_database.h"
#include "platform/text.h"
#include "platform/types.h"

namespace {

// The check's progress as a percentage on a terminal; its status texts (one a table) are not
// shown, so stderr keeps only what is wrong.
class CQuietProgress : public IProgressObserver {
public:
    // Status texts are dropped, so only the percentage and the error texts reach the wrapped
    // stderr progress.
    void OnStatusText(const char16_t*) override {}
    void OnProgress(uint32_t position) override { m_progress.OnProgress(position); }
    void OnErrorText(const char16_t* text) override { m_progress.OnErrorText(text); }

private:
    // Held as a member rather than inherited, so only the two forwarded calls reach it.
    CStderrProgress m_progress;
};

// Every command points the one shared database object at the folder from the command line before
// using it. Later calls in the same process then see that folder.
CCatalogDatabase& OpenDatabase(const CliContext& context) {
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(CorePath(context.databasePath));
    return database;
}

}  // namespace

int RunInit(CliContext& context) {
    if (!ExpectNoArguments(context, "init")) return kExitUsage;
    // Cleared first so that an error left by earlier calls is not blamed on CreateOrClean.
    platform::SetLastError(0);
    if (!OpenDatabase(context).CreateOrClean()) {
        return ReportDatabaseFailure(context, u"cannot create or clean the database",
                                     platform::GetLastError());
    }
    return kExitOk;
}

int RunState(CliContext& context) {
    if (!ExpectNoArguments(context, "state")) return kExitUsage;
    // Printed as one digit, '0' plus the state, so this relies on the state staying below 10. The
    // command list describes 0 to 2.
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
        // The progress object lives only in this block, so it is destroyed before the unrepaired
        // problems are written to stderr.
        CStderrProgress progress;
        result = database.CheckAndRepair(&progress, &unrepaired);
    }
    // Taken before anything else is written, so the value is the one the check left behind.
    const uint32_t error = platform::GetLastError();
    for (const TABLEPROBLEM& problem : unrepaired)
        WriteError(u"not repaired: " + ProblemText(problem));
    if (!result) {
        return ReportDatabaseFailure(context, u"cannot check and repair the database",
                                     error != 0 ? error : platform::kErrorFileCorrupt);
    }
    // The check ran but could not repair everything. Each of those problems was listed above, and
    // the status is failure.
    return unrepaired.empty() ? kExitOk : kExitFailed;
}

int RunCheck(CliContext& context) {
    if (!ExpectNoArguments(context, "check")) return kExitUsage;
    std::vector<TABLEPROBLEM> problems;
    CCatalogDatabase& database = OpenDatabase(context);
    platform::SetLastError(0);
    int complete;
    {
        // Scoped like the progress in RunRepair, so it is gone before any record or summary is
        // printed.
        CQuietProgress progress;
        complete = CheckDatabase(database, &problems, &progress);
    }
    const uint32_t error = platform::GetLastError();
    if (!complete) {
        // The database could not be read at all: the cause, not a list of table problems.
        return ReportDatabaseFailure(context, u"cannot check the database",
                                     error != 0 ? error : platform::kErrorFileCorrupt);
    }
    // One record per problem on stdout, with the fields table, disk, catalog and problem, as the
    // check entry of the command list describes.
    for (const TABLEPROBLEM& problem : problems) {
        CRecord()
            .Text("table", problem.table)
            .Number("disk", problem.diskId)
            .Text("catalog", problem.catalog)
            .Text("problem", problem.text)
            .Write();
    }
    // The count goes to stderr, so stdout holds nothing but the problem records.
    if (!problems.empty()) {
        WriteError(platform::FromUtf8(std::to_string(problems.size())) +
                   u" problem(s) found; 'vornic-cli repair' mends what it can");
        return kExitFailed;
    }
    return kExitOk;
}
