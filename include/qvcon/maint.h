/* QvCon interface: maint (camera maintenance through outside tools: firmware
 * upgrades, a network camera's system date, battery record and loader
 * information file, and the command-channel maintenance of a camera in the
 * pool: identifiers, flash format, image loader). */
#ifndef QVCON_MAINT_H
#define QVCON_MAINT_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* The component files of a family-7 firmware upgrade, in this order; an
 * empty path is not given. The last two are kernels: for flash, and for a
 * network file system (only logged). */
typedef struct FirmwareFileList {
    char firmName[260];
    char fpgaName[260];
    char flashFpgaName[260];
    char magName[260];
    char fpga10gName[260];
    char kernNameFla[260];
    char kernNameNFS[260];
} FirmwareFileList;

/* Addresses: IPv4, first octet in the top byte. The SSH and SCP passwords
 * are the "User Preferences" values SshRootPassword, SshUserPassword and
 * SshLegacyRootPassword; every operation logs to "Quorvan Ostrand.log" in
 * the repository folder with the passwords masked. */

/* Runs the lines of commandText (separated by LF, CR or '&'; "exit" ends
 * it), each as its own program, within 30 s in all; with a log file the
 * masked output is appended there and shown with the QVCON_VIEWER program.
 * commandText is not changed. */
QVAPI ErrCode QvfPipeExec(const char* ipText, const char* commandText, const char* logFile);

/* type 1: a Qv16 package (.qvfw, or .qvfwx through the support tool named by
 * QVCON_SUPPORT_TOOL); 2-8: one component of FirmwareFileList (2 firmName ...
 * 8 kernNameNFS) of a family-7 camera; 9-12: 136. */
QVAPI ErrCode QvUpgradeFirmware(uint32_t address, uint32_t camVer, uint32_t type, const char* path);
QVAPI ErrCode QvUpgradeFirmwareList(uint32_t address, uint32_t camVer, const FirmwareFileList* list);

/* Re-reads the camera's firmware identifiers into its record. */
QVAPI ErrCode QvfUpdateCacheIDs(uint32_t CN);
/* Formats the camera's flash file system and waits for the end (up to 3 min). */
QVAPI ErrCode QvfForceFlashFormat(uint32_t CN);
/* time: seconds since 1970, UTC. */
QVAPI ErrCode QvfSetDate(uint32_t address, uint32_t time);
/* The camera's "date" output into text (size bytes, terminated). */
QVAPI ErrCode QvfGetDate(uint32_t address, char* text, uint32_t size);
/* The camera's loader information file to and from a local file. A download
 * replaces the local file only once it arrived whole. */
QVAPI ErrCode QvfGetLoaderInfoFile(uint32_t address, const char* localFile);
QVAPI ErrCode QvfSaveLoaderInfoFile(uint32_t address, const char* localFile);
/* Mode 1 records a dead battery in the camera's loader information file. */
QVAPI ErrCode QvfUpdateBatteryStatus(uint32_t address, uint32_t mode);
/* Starts the camera's image loader. */
QVAPI ErrCode QviLoad(uint32_t CN);

QV_END_DECLS

#endif
