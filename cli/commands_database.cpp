// init, state, repair: the database operations of the host's database wizard.
#include <string>

#include "cli/cli.h"
#include "module/catalog/catalog_database.h"

namespace {

CCatalogDatabase& OpenDatabase(const CliContext& context) {
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(context.databasePath);
    return database;
}

}  // namespace

int RunInit(CliContext& context) {
    if (!ExpectNoArguments(context, "init")) return kExitUsage;
    if (!OpenDatabase(context).CreateOrClean()) {
        WriteError(
            u"Vornic 2006 failed to create or clean Vezu Daru database. Make sure there is "
            u"sufficient disk space.\nIf problem persist, manually delete catalog files and "
            u"restart this wizard.");
        return kExitFailed;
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
    {
        CStderrProgress progress;
        result = OpenDatabase(context).CheckAndRepair(&progress);
    }
    if (!result) {
        WriteError(
            u"Vornic 2006 failed to check and repair Vezu Daru database. Make sure there is "
            u"sufficient disk space.\nIf problem persist, reboot your computer and try to "
            u"restart this wizard.");
        return kExitFailed;
    }
    return kExitOk;
}
