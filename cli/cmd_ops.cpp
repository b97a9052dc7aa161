/*
 * Carries out the group and catalog operations from the command line. Each Run function parses its
 * arguments first and returns kExitUsage before touching the database. It then points the shared
 * catalog database at the configured folder and confirms through LookUp that every named object
 * exists. Only after that does it call the core operation. Before each core call the platform last
 * error is cleared, so that a failure leaving it at 0 can be told apart: LookUp treats it as a
 * missing object, and FailureError treats it as a damaged row. Group and item deletions and moves
 * run worker functions with CCliWorkerObserver, which never cancels.
 */
#include "cli/cmd_ops.h"

#include <cstdio>
#include <string>

#include "cli/errors.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_operations.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/catalog_workers.h"
#include "platform/text.h"
#include "platform/types.h"

namespace {

int Usage(const std::u16string& message) {
    WriteError(message);
    std::fputs("Try 'vornic-cli --help' for more information.\n", stderr);
    return kExitUsage;
}

// Accepts 1 to 10 decimal digits up to 0xFFFFFFFF; "0" passes. On failure *value is left as it
// was.
bool ParseId(const std::u16string& text, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v > 0xFFFFFFFFull) return false;
    *value = uint32_t(v);
    return true;
}

std::u16string Number(uint32_t value) { return platform::FromUtf8(std::to_string(value)); }

// Only sets the folder. Every Run function calls this after parsing its arguments, so bad
// arguments never reach the database.
void OpenDatabase(const CliContext& context) {
    TheCatalogDatabase().SetDatabaseFolder(CorePath(context.databasePath));
}

// Workers on the command line: no pauses, no cancel, progress as a percentage on a terminal.
class CCliWorkerObserver : public IWorkerObserver {
public:
    void OnName(const char16_t*) override {}
    void OnPosition(uint32_t position) override { m_progress.OnProgress(position); }
    void OnRemoved(const DCITEMID*) override {}
    void OnAdded(const DCITEMID*) override {}
    void OnText(const char16_t*) override {}
    bool IsCancelled() override { return false; }
    void Pause(uint32_t) override {}

private:
    CStderrProgress m_progress;
};

// Parses "group ID", "disk ID" or "item DISK ID" from the front of args; the number of
// arguments taken, 0 when they do not name an object.
size_t ParseObject(const std::vector<std::u16string>& args, OBJECTREF* object) {
    // The object words must come first. For {"item","7","12","x"} the result is 3, with diskId 7
    // and id 12. For "disk abc" the group/disk branch fails, the item branch does not match, and 0
    // is returned. Fields may be partly written on a failed match, but kind is set only on
    // success.
    if (args.empty()) return 0;
    if ((args[0] == u"group" || args[0] == u"disk") && args.size() >= 2 &&
        ParseId(args[1], &object->id)) {
        object->kind = args[0] == u"group" ? kObjectGroup : kObjectCatalog;
        return 2;
    }
    if (args[0] == u"item" && args.size() >= 3 && ParseId(args[1], &object->diskId) &&
        ParseId(args[2], &object->id)) {
        object->kind = kObjectItem;
        return 3;
    }
    return 0;
}

// The row is read only to learn whether it exists; its contents are discarded. An unknown kind
// counts as absent.
bool ObjectExists(const OBJECTREF& object) {
    GROUPROW group;
    DISKROW disk;
    switch (object.kind) {
        case kObjectGroup: return ReadGroupRow(TheCatalogDatabase(), object.id, &group);
        case kObjectCatalog: return ReadDiskRow(TheCatalogDatabase(), object.id, &disk);
        case kObjectItem: return ItemExists(object.diskId, object.id);
        default: return false;
    }
}

// The error of the core call that just failed; one that failed without saying why met a
// damaged row.
uint32_t FailureError() {
    const uint32_t error = platform::GetLastError();
    return error != 0 ? error : platform::kErrorFileCorrupt;
}

// Any kind other than group or catalog is described as an item.
std::u16string Describe(const OBJECTREF& object) {
    switch (object.kind) {
        case kObjectGroup: return u"no group " + Number(object.id);
        case kObjectCatalog: return u"no disk " + Number(object.id);
        default: return u"no item " + Number(object.id) + u" on disk " + Number(object.diskId);
    }
}

// Whether the object exists: 1 yes, 0 no (after "no disk N" and the like), -1 when its table
// could not be read (after the message naming the cause).
int LookUp(const CliContext& context, const OBJECTREF& object) {
    // The last error is cleared so that false with an error still 0 means the object is simply
    // absent, while a nonzero error means its table could not be read. Callers treat anything but
    // 1 as failure, and both paths have already printed a message.
    platform::SetLastError(0);
    if (ObjectExists(object)) return 1;
    const uint32_t error = platform::GetLastError();
    if (error == 0) {
        WriteError(Describe(object));
        return 0;
    }
    ReportDatabaseFailure(context, u"cannot read the database", error);
    return -1;
}

// The dialog's question on the terminal; true only for an answer of yes.
bool AskOnTerminal(uint32_t kind) {
    // stdout is flushed first so that pending output appears before the prompt on stderr. Only the
    // listed words followed by a newline count as yes. End of input, a longer answer or a bare "y"
    // without a newline all count as no.
    const DELETECONFIRMATION texts = GetDeleteConfirmation(kind);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n%s [y/N] ", platform::ToUtf8(texts.title).c_str(),
                 platform::ToUtf8(texts.question).c_str());
    std::fflush(stderr);
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) return false;
    const std::string a(answer);
    return a == "y\n" || a == "Y\n" || a == "yes\n" || a == "Yes\n" || a == "YES\n";
}

}  // namespace

// Only "--name NAME" is accepted; "--name" with nothing after it is an unexpected argument.
// Without --name the name stays empty and CreateGroup is called with it.
int RunGroupCreate(CliContext& context) {
    std::u16string name;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == u"--name" && i + 1 < args.size()) {
            name = args[++i];
            if (name.empty()) return Usage(u"--name needs a name that is not empty");
        } else {
            return Usage(u"unexpected argument '" + args[i] + u"'");
        }
    }
    OpenDatabase(context);
    uint32_t id = 0;
    std::u16string created;
    platform::SetLastError(0);
    if (!CreateGroup(name, &id, &created)) {
        const uint32_t error = platform::GetLastError();
        // A failure with an empty name and no error set is reported as no free default name being
        // left. Any other failure goes to ReportDatabaseFailure, with 0 mapped to
        // kErrorFileCorrupt.
        if (error == 0 && name.empty()) {
            WriteError(u"cannot create the group: no free \"New Group\" name is left");
            return kExitFailed;
        }
        return ReportDatabaseFailure(context, u"cannot create the group",
                                     error != 0 ? error : platform::kErrorFileCorrupt);
    }
    // Writes a record with the new group's id and the name that CreateGroup returned in created.
    WriteRecord({Number(id), created});
    return kExitOk;
}

int RunRename(CliContext& context) {
    OBJECTREF object;
    const size_t used = ParseObject(context.args, &object);
    // Exactly one argument must follow the object, the new name. "rename disk 4 Photos" uses 2
    // arguments and has 3 in all.
    if (used == 0 || context.args.size() != used + 1) {
        return Usage(u"usage: rename group ID NAME | disk ID NAME | item DISK ID NAME");
    }
    const std::u16string& name = context.args[used];
    if (name.empty()) {
        WriteError(u"a name cannot be empty");
        return kExitFailed;
    }
    OpenDatabase(context);
    if (LookUp(context, object) != 1) return kExitFailed;
    platform::SetLastError(0);
    if (!RenameObject(object, name))
        return ReportDatabaseFailure(context, u"cannot rename", FailureError());
    return kExitOk;
}

int RunDelete(CliContext& context) {
    // The arguments are copied so that --yes can be removed from any position, leaving the object
    // words at the front for ParseObject. "delete --yes disk 3" and "delete disk 3 --yes"
    // therefore both work.
    std::vector<std::u16string> args = context.args;
    bool yes = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == u"--yes") {
            yes = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    OBJECTREF object;
    const size_t used = ParseObject(args, &object);
    if (used == 0 || args.size() != used) {
        return Usage(u"usage: delete group ID | disk ID | item DISK ID [--yes]");
    }
    OpenDatabase(context);
    if (LookUp(context, object) != 1) return kExitFailed;
    // Without --yes the user must confirm on a terminal. With no terminal on stdin the command
    // refuses to delete rather than assume an answer.
    if (!yes) {
        if (!StdinIsTerminal()) {
            WriteError(u"not deleting without --yes: no terminal to ask for confirmation");
            return kExitFailed;
        }
        if (!AskOnTerminal(object.kind)) return kExitFailed;
    }

    CCliWorkerObserver observer;
    bool ok = false;
    platform::SetLastError(0);
    // ok stays false when a preparatory call fails, such as listing the group's catalogs or
    // opening the disk's file table. That case is then reported through FailureError like a failed
    // deletion.
    switch (object.kind) {
        case kObjectGroup: {
            DELETEGROUPBLOCK block;
            block.groupId = object.id;
            if (!ListGroupCatalogs(object.id, &block.catalogs)) break;
            // A group with no catalogs has its row deleted directly, without running the worker.
            if (block.catalogs.empty()) {
                ok = DeleteGroupRow(object.id);
                break;
            }
            RunDeleteGroupWorker(block, observer);
            ok = block.done;
            break;
        }
        case kObjectCatalog:
            ok = DeleteCatalog(object.id);
            break;
        case kObjectItem: {
            DELETEITEMSBLOCK block;
            block.itemId = object.id;
            if (!GetCatalogFileTable(object.diskId, &block.fileTable)) break;
            RunDeleteItemsWorker(block, observer);
            ok = block.success;
            break;
        }
    }
    if (!ok)
        return ReportDatabaseFailure(context, u"the deletion did not complete", FailureError());
    return kExitOk;
}

// Bare numbers are collected as disk ids and "--to ID" sets the target group; a later --to
// replaces an earlier one. "move 3 5 --to 2" moves disks 3 and 5 to group 2. A "--to" with no
// valid id after it is reported as an unexpected argument.
int RunMove(CliContext& context) {
    MOVEBLOCK block;
    bool haveTarget = false;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        uint32_t id = 0;
        if (args[i] == u"--to" && i + 1 < args.size() && ParseId(args[i + 1], &id)) {
            block.targetGroup = id;
            haveTarget = true;
            ++i;
        } else if (ParseId(args[i], &id)) {
            block.entries.push_back({kDragKindCatalog, id, 0, 0});
        } else {
            return Usage(u"unexpected argument '" + args[i] + u"'");
        }
    }
    if (!haveTarget || block.entries.empty()) return Usage(u"usage: move DISK... --to GROUP");
    OpenDatabase(context);
    // A target of 0 is not looked up; any other target must exist as a group.
    if (block.targetGroup != 0 &&
        LookUp(context, OBJECTREF{kObjectGroup, block.targetGroup, 0}) != 1)
        return kExitFailed;
    // Every disk is checked before the worker starts, so one missing disk stops the command before
    // anything is moved.
    for (const DRAGENTRY& entry : block.entries) {
        if (LookUp(context, OBJECTREF{kObjectCatalog, entry.diskId, 0}) != 1) return kExitFailed;
    }
    CCliWorkerObserver observer;
    platform::SetLastError(0);
    RunMoveWorker(block, observer);
    // The worker reports failure through block.failed. The last error it leaves, or
    // kErrorFileCorrupt when none, names the cause.
    if (block.failed) return ReportDatabaseFailure(context, u"cannot move", FailureError());
    return kExitOk;
}
