// Resource ids of Ferrane.dll.
#pragma once

#define IDI_MODULE 101
#define IDB_COMMANDS 102
