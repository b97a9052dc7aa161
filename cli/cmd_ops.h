// group-create, rename, delete, move: the group and catalog operations on the command line.
#pragma once

#include "cli/cli.h"

int RunGroupCreate(CliContext& context);
int RunRename(CliContext& context);
int RunDelete(CliContext& context);
int RunMove(CliContext& context);
