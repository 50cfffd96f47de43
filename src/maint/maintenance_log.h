// The maintenance log ("Quorvan Ostrand.log" in the repository folder), the
// camera passwords it must never show, and the pauses of the maintenance
// sequences.
#pragma once

#include <cstdint>
#include <string>

// The camera passwords, "User Preferences" values. The root and user ones
// have the cameras' factory passwords as defaults; the legacy root password
// of older cameras has none, and without it their sequences send nothing.
inline constexpr char kSshRootPasswordName[] = "SshRootPassword";
inline constexpr char kSshUserPasswordName[] = "SshUserPassword";
inline constexpr char kSshLegacyRootPasswordName[] = "SshLegacyRootPassword";
inline constexpr char kDefaultSshRootPassword[] = "kx72tr@vomb";
inline constexpr char kDefaultSshUserPassword[] = "tavk";

struct SshPasswords {
    std::string root;     // never empty
    std::string user;     // never empty
    std::string legacy;   // empty: not configured
};
// Read on each call, never logged and never written back as a default.
SshPasswords ReadSshPasswords();

// Password options as the camera commands carry them (the runner hands the
// password to the tools in a private file, never on their command line):
// " -pw " + user password padded with blanks to 11 characters; " -pw " +
// root password; " -pw " + legacy password + " ". A password with a blank,
// quote or backslash is quoted, so it stays one argument.
std::string UserPasswordOption(const SshPasswords& pw);
std::string RootPasswordOption(const SshPasswords& pw);
std::string LegacyRootPasswordOption(const SshPasswords& pw);

// Masks, in place, every argument that follows a "-pw" option and every
// occurrence of each configured password: each of their characters becomes
// '*' (a user password's padding too).
void MaskPasswords(std::string& text);
void MaskPasswords(std::string& text, const SshPasswords& pw);

// The log of the current maintenance operation: the repository folder +
// "Quorvan Ostrand.log", set when an operation starts.
void SetMaintenanceLogPath();
std::string MaintenanceLogPath();
// Appends a line (at most 999 characters), masked.
void MaintenanceLogLine(const std::string& text);
void MaintenanceLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends a tool's output, each line as "  >> line" CR LF, masked.
void MaintenanceLogBlock(const std::string& text);

// The current time as the banners show it.
std::string MaintenanceTimeText();

// The pauses between the steps of the maintenance sequences; tests replace
// them so the polls run in milliseconds.
using MaintenanceSleepFn = void (*)(uint32_t ms);
void MaintenanceSleep(uint32_t ms);
void SetMaintenanceSleepForTest(MaintenanceSleepFn sleep);   // null: the real one
