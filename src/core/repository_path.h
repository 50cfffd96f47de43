// The repository folder: settings files, the log and reports live there.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// The client's folder text when it is usable as given (non-null, non-empty,
// shorter than 260 characters), else empty; then the folder is settled.
void TakeClientRepositoryPath(const char* given);
// Makes RepositoryPath usable: the given folder, else the per-user
// application-data folders, else the current directory, else the per-user
// application-data folder itself. 0, or 114 when nothing could be made.
ErrCode CheckAndSetRepositoryPath();
// Folder of shell folder id csidl plus "/Quorvan/800"; 1 on success.
int SetSpecialRepositoryPath(int csidl);
