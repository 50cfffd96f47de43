// Firmware upgrades through the SSH tools: a Qv16 package copied into the
// camera's firmware folder (or an extended package handed to the support
// tool), and the component files of a family-7 camera copied into its root
// file system, linked, the kernel rewritten, and the camera rebooted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvcon/maint.h"
#include "qvcon/types.h"

constexpr uint32_t kSupportToolMs = 3600000;   // the support tool's whole upgrade
constexpr uint32_t kAfterAnswerMs = 1000;      // pause after the answer step
constexpr uint32_t kMaxPreparationSlots = 5;
constexpr uint32_t kMaxMainSlots = 60;

// A file name that enters a camera command: letters, digits, '.', '_' and
// '-', not starting with '-' (an empty extension passes).
bool SafeCameraName(const std::string& name);
// A local path as pscp must get it: absolute, without a quote or line break
// (false otherwise), so no part of it can read as a host or an option.
bool LocalPathForTool(const std::string& path, std::string* absolute);
// The name after the last '/', and its extension from the last '.' (with
// the dot; empty without one).
std::string FileNameOf(const std::string& path);
std::string ExtensionOf(const std::string& path);

ErrCode UpgradeQvfwxFile(const std::string& address, const std::string& path, const std::string& folder);
ErrCode UpgradeQvfwFile(const std::string& address, const std::string& path, const std::string& folder);
ErrCode UpgradeFileList(const std::string& address, uint32_t camVer, const FirmwareFileList& list,
                        const std::string& folder);
// Kernel commands appended to the main slots, with the root prefix R and
// the password option of the copies.
void AddKernelCmd_zImage(std::vector<std::string>& slots, const std::string& address, const std::string& option,
                         const std::string& rootPrefix, const FirmwareFileList& list);
void AddKernelCmd_vmlinux(std::vector<std::string>& slots, const std::string& address, const std::string& option,
                          const std::string& rootPrefix, const FirmwareFileList& list);
