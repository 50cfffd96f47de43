// Simulated cameras, the simulated pool kept in the registry and the
// "Add simulated camera" dialog.
#include "pool/simulated_cameras.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "diag/debug_log.h"
#include "core/caller_version.h"
#include "core/library_state.h"
#include "core/pool_lock.h"
#include "params/models.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "pool/add_camera.h"
#include "camera/camera_identity.h"
#include "pool/camera_pool.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "camera/simulated_images.h"
#include "qvcon/diag.h"
#include "qvcon/params.h"
#include "settings/setup_conversions.h"
#include "settings/stg_file.h"
#include "QvInt.h"
#include "pool/record_lifecycle.h"

namespace {

// Puts cameras without hardware into the pool. AddSimulatedCamera does the central work: it loads
// a model into the shared default blocks, marks a record as used and lets AddCamera finish it.
// Requests reach it through QvAddSimulatedCamera, which the dialog also uses, and from the
// registry list that ParseSimulatedPool turns into version and serial pairs. QvSetSimulatedCamera
// instead changes the model of record 0 while the pool is empty. AddSimulatedCamera and
// AddPersistentSimulatedPool take no pool lock themselves, so their callers must keep the pool
// from changing.
constexpr uint32_t kSelModelText = 1069;
constexpr uint32_t kDialogFirstVersion = kDefaultSimCamVer;
constexpr uint32_t kDialogFirstSerial = 11;

// How many cines the calling program's version can handle: 16 below 640, 64 below 769, and from
// there the model's own count held within 1..kMaxCines, so a model that reports 0 still gets one.
uint32_t CineCountFor(const Capabilities& caps) {
    if (CallerVersion < 640) return 16;
    if (CallerVersion < 769) return 64;
    if (caps.maxcines < 1) return 1;
    return caps.maxcines < kMaxCines ? caps.maxcines : kMaxCines;
}

// A missing text value is created with its default.
std::string ReadPreference(const char* name, const char* missingDefault, size_t room) {
    // One zeroed byte more than room, and the last byte is set to 0 again after the read, so the
    // text ends inside the buffer even when the value fills it.
    std::vector<char> text(room + 1, 0);
    // Any nonzero status is taken as a missing value, so the default is stored as well as
    // returned.
    if (QvfGetRegistryVal(name, text.data(), static_cast<uint32_t>(text.size())) != 0) {
        QvfSetRegistryVal(name, missingDefault);
        return missingDefault;
    }
    text.back() = 0;
    return text.data();
}

// Text that does not begin with a number reads as 0, which the callers take as switched off or as
// an empty list.
int32_t ReadPreferenceInt(const char* name, const char* missingDefault) {
    return static_cast<int32_t>(std::strtol(ReadPreference(name, missingDefault, 32).c_str(), nullptr, 10));
}

}  // namespace

// Reads a flat run of numbers and pairs them in order: "{4,11} {4,12}" gives 4, 11, 4, 12 and so
// two pairs. A last number without a partner is dropped, so five numbers also give two pairs.
// Returns the pairs written, at most max; null arguments give 0.
uint32_t ParseSimulatedPool(const char* text, SimulatedPair* out, uint32_t max) {
    if (!text || !out) return 0;
    std::vector<uint32_t> numbers;
    const std::string_view separators(" ,:{}\t\r\n\\");
    std::string_view rest(text, strnlen(text, kSimPoolTextMax));
    // The limit is computed in 64 bits, so doubling a large max cannot wrap.
    while (!rest.empty() && numbers.size() < 2ull * max) {
        const size_t start = rest.find_first_not_of(separators);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // The last piece has no separator after it; the search then returns npos, which min turns
        // into the remaining length.
        const size_t end = std::min(rest.find_first_of(separators), rest.size());
        const std::string piece(rest.substr(0, end));
        // A piece that is not a number becomes 0 and still takes its place, so the numbers after
        // it keep their role in the pairs.
        numbers.push_back(static_cast<uint32_t>(std::strtoul(piece.c_str(), nullptr, 10)));
        rest.remove_prefix(end);
    }
    const uint32_t pairs = static_cast<uint32_t>(numbers.size() / 2);
    for (uint32_t i = 0; i < pairs; ++i) out[i] = {numbers[2 * i], numbers[2 * i + 1]};
    return pairs;
}

// The model goes into the default blocks first, because the record then takes its values from
// them. An unsupported version is refused before the record or the defaults are touched.
ErrCode AddSimulatedCamera(uint32_t cn, uint32_t camVer, uint32_t serial, uint32_t cfa) {
    // The record array holds 63 cameras: a 64th is refused.
    if (cn >= kMaxCameras) return LogErr(qv::kTooManyCameras, "AddSimulatedCamera");
    // Both return paths below put this value back, so a failed add does not leave the pool marked
    // as not valid.
    const uint32_t poolValid = PoolValid;
    PoolValid = 0;
    if (DebOn(0)) Debprintf("\nQvAddSimulatedCamera(Ver:%d Serial:%d)", camVer, serial);
    if (!IsSupportedCamera(camVer)) {
        PoolValid = poolValid;
        return LogErr(qv::kUnknownCameraVersion, "AddSimulatedCamera");
    }
    CameraRecord& r = CP[cn];
    // A free record may still hold a camera that left it (its address, its
    // marks): the simulated camera starts from a record cleared whole.
    if (!RecordInUse(r)) ClearRecordForReuse(cn);

    QvfFillCapabilities(camVer, 0, &r.Caps);
    // Must come before CineCountFor, which reads maxcines from these capabilities.
    if (r.Offline && r.OfflinePlaceholder) r.Caps.maxcines = kPlaceholderMaxCines;
    r.ActiveCineSim = 0;

    // The library's default blocks become this camera's model.
    QvfFillSetupHardAdj(camVer, &DefaultSetup, &DefaultHardAdj);
    SetAt<uint32_t>(&DefaultSetup, kSetupCfa, cfa);
    // Only the Setup holds the shifted FireWire serial; the record keeps the plain one, and
    // UpdateConfig applies the same shift when it fills a Setup from the record.
    const uint32_t setupSerial = QvfIsFirewireCamera(camVer) && serial != 0 ? serial + kFireWireSerialFirst : serial;
    SetAt<uint32_t>(&DefaultSetup, kSetupSerial, setupSerial);
    QvfParamsFromSetup(&DefaultCineParams[0], &DefaultSetup);
    const uint32_t cines = CineCountFor(r.Caps);
    for (uint32_t i = 1; i < cines; ++i) DefaultCineParams[i] = DefaultCineParams[0];

    r.SlotInUse = 1;
    r.CameraKind = kKindSimulated;
    r.CamVer = camVer;
    r.Serial = serial;
    // A record with blocks of its own takes the defaults into them; its cine
    // array is given back (adding the camera sizes a new one for the model).
    if (r.pSetup && r.pSetup != &DefaultSetup)
        *r.pSetup = DefaultSetup;
    else
        r.pSetup = &DefaultSetup;
    if (r.pHardAdj && r.pHardAdj != &DefaultHardAdj)
        *r.pHardAdj = DefaultHardAdj;
    else
        r.pHardAdj = &DefaultHardAdj;
    if (r.CineParams && r.CineParams != DefaultCineParams) std::free(r.CineParams);
    r.CineParams = DefaultCineParams;
    r.Options = DefaultCameraOptions;

    uint32_t depths[QV_MAX_BIT_DEPTHS] = {};
    uint32_t depthCount = QV_MAX_BIT_DEPTHS;
    // The last depth listed becomes the RAM bit depth. When the query fails or gives a count
    // outside the array, the value from the default options stays.
    if (QvGetBitDepths(cn, &depthCount, depths) >= 0 && depthCount > 0 && depthCount <= QV_MAX_BIT_DEPTHS)
        r.Options.field[kOptRAMBitDepth] = depths[depthCount - 1];

    ErrCode status = AddCamera(cn, 0, 0);

    // Done after AddCamera, which may have given the record a HardAdj of its own: the mark goes
    // into that block and into the default one, so the two agree.
    if (r.pHardAdj) r.pHardAdj->word[kHaUse16Bit] = 1;
    DefaultHardAdj.word[kHaUse16Bit] = 1;
    r.MinExposure = DefaultHardAdj.word[kHaMinExposure];
    std::memset(&r.Sim, 0, sizeof r.Sim);
    MarkSimFrameCacheStale();
    PoolValid = poolValid;
    return LogErr(status, "AddSimulatedCamera");
}

// AddUnderPoolLock and RestoreLast call this while they hold the pool lock, so the lock must let
// the same thread take it again.
QVAPI ErrCode QvAddSimulatedCamera(uint32_t camVer, uint32_t serial) {
    if (DebOn(0)) Debprintf("\nQvAddSimulatedCamera(%u, %u)", camVer, serial);
    // The camera count and the free records are the pool's: a build or a
    // pool-update pass must not add or move records meanwhile.
    const PoolLockHold pool(PoolLockWaitMs());
    if (!pool.Held()) return LogErr(qv::kMutexTimeout, "QvAddSimulatedCamera");
    // Tries the record just past the count first and searches for a free one if that is occupied.
    // With a full pool the bounds test comes before CP is indexed, and AddSimulatedCamera then
    // refuses the number.
    uint32_t cn = CameraCount;
    if (cn < kMaxCameras && (CP[cn].CameraKind != 0 || CP[cn].SlotInUse != 0)) cn = FirstFreeRecord();
    return LogErr(AddSimulatedCamera(cn, camVer, serial, CfaForVersion(camVer)), "QvAddSimulatedCamera");
}

QVAPI ErrCode QvSetSimulatedCamera(uint32_t camVer, uint32_t cfa) {
    if (DebOn(0)) Debprintf("\nQvSetSimulatedCamera(Ver:%d CFA:%d)", camVer, cfa);
    ErrCode status = 0;
    bool hidden = !IsSupportedCamera(camVer);
    if (DebugOption) hidden = hidden || IsDebugHiddenSimModel(camVer);
    if (hidden) {
        // A model that may not be shown does not end the call: version 4 takes its place and the
        // error code still reaches the caller.
        camVer = 4;
        status = qv::kUnknownCameraVersion;
    }

    // Refilling the default records points every record at the default blocks
    // and makes it simulated: with cameras in the pool that would drop their
    // settings and sockets, so the model changes only while the pool holds
    // none, and no build or pass may add one meanwhile.
    const PoolLockHold pool(PoolLockWaitMs());
    if (!pool.Held()) return LogErr(qv::kMutexTimeout, "QvSetSimulatedCamera");
    RecountCameras();
    // The model is left alone here and the status of the version check is returned, so a result of
    // 0 does not prove that the model changed.
    if (CameraCount != 0) {
        if (DebOn(0)) Debprintf("\nQvSetSimulatedCamera: the pool holds cameras; the model stays");
        return LogErr(status, "QvSetSimulatedCamera");
    }
    // Has to precede the refill: record 0 may still own blocks, and InitDefaultCameraRecords
    // overwrites the pointers without freeing them.
    RemoveCamera(0);
    InitDefaultCameraRecords(camVer, cfa);
    CameraRecord& r = CP[0];
    std::memset(&r.CamIpAddr, 0, sizeof r.CamIpAddr);
    Merge(status, AddCamera(0, 0, 0));

    if (r.pHardAdj) r.pHardAdj->word[kHaUse16Bit] = 1;
    DefaultHardAdj.word[kHaUse16Bit] = 1;
    r.MinExposure = DefaultHardAdj.word[kHaMinExposure];
    MarkSimFrameCacheStale();
    return LogErr(status, "QvSetSimulatedCamera");
}

// The camera version stored in a settings file, or 0 when the path is null, the file cannot be
// read, its header gives an end outside the limits, or the version is not a known camera.
uint32_t CamVerFromStg(const char* path) {
    if (!path) return 0;
    if (DebOn(0)) Debprintf("\nCamVerFromStg (%s) ", path);
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    uint8_t header[kStgHeaderSize];
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
    // Added in 64 bits: an offset of 0xFFFFFFF0 with a size of 0x20 gives 0x100000010 instead of
    // wrapping to 0x10, so the limits below test the true end. They also bound the buffer
    // allocated from it.
    const uint64_t end = static_cast<uint64_t>(GetAt<uint32_t>(header, kStgHardAdjOffset)) +
                         GetAt<uint32_t>(header, kStgHardAdjSize);
    if (end < kStgImageMin || end > kStgImageMax) return 0;
    std::vector<uint8_t> bytes(end);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(end));
    // A file shorter than its header says is still accepted. The version field is checked against
    // the bytes that arrived, not against the expected end.
    const uint64_t got = static_cast<uint64_t>(file.gcount());
    const uint64_t at = static_cast<uint64_t>(GetAt<uint32_t>(header, kStgSetupOffset)) + kSetupCamVer;
    if (at + sizeof(uint32_t) > got) return 0;
    const uint32_t camVer = GetAt<uint32_t>(bytes.data(), at);
    return QvfIsKnownCamera(camVer) ? camVer : 0;
}

// Adds as many cameras as both the stored count and the list allow: a count of 5 with three pairs
// adds three, a negative count none. The result is 0 even when an add fails; such failures are
// only logged.
ErrCode AddPersistentSimulatedPool() {
    if (ReadPreferenceInt(kSimPoolPersistentValue, "0") == 0) return 0;
    const int32_t wanted = ReadPreferenceInt(kSimPoolCntValue, "0");
    const std::string text = ReadPreference(kSimPoolValue, "", kSimPoolTextMax);
    SimulatedPair pairs[kMaxCameras];
    const uint32_t stored = ParseSimulatedPool(text.c_str(), pairs, kMaxCameras);
    const uint32_t n = wanted < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(wanted), stored);
    for (uint32_t i = 0; i < n; ++i) {
        // An unknown version ends the whole list, whereas a failed add below lets the next pair
        // have its turn.
        if (!QvfIsKnownCamera(pairs[i].camVer)) break;
        // CameraCount is read anew for each pair, so the record number follows the cameras added
        // before it.
        const ErrCode rc = AddSimulatedCamera(CameraCount, pairs[i].camVer, pairs[i].serial,
                                              CfaForVersion(pairs[i].camVer));
        if (rc < 0) LogErr(rc, "QvAddSimulatedCamera");
    }
    return 0;
}

// ---- the "Add simulated camera" dialog ----

namespace {

// Process-wide: what the dialog proposes next time.
uint32_t DialogCamVer = kDialogFirstVersion;
uint32_t DialogSerial = kDialogFirstSerial;

// State of one dialog call. The proposed version and serial are kept outside it because they
// outlive the call.
struct PoolDialog {
    bool persistent = false;
    std::string versionEntry;   // "%s (%d)" of the selected version
    std::string cameraList;
};

std::string VersionEntry(uint32_t camVer) {
    char model[QV_MODEL_NAME_SIZE] = {};
    QvGetCameraModel(camVer, model);
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s (%d)", model, static_cast<int32_t>(camVer));
    return entry;
}

// The version named by an entry: the number after its last '('.
uint32_t VersionOfEntry(const std::string& entry) {
    // Searching from the end keeps a bracket in the model name from being taken for the version:
    // "A (2) (7)" gives 7.
    const size_t open = entry.rfind('(');
    if (open == std::string::npos) return 0;
    return static_cast<uint32_t>(std::strtoul(entry.c_str() + open + 1, nullptr, 10));
}

bool ClientVisible(uint32_t camVer) { return IsSupportedCamera(camVer); }

// Rebuilds the whole text from the pool, so it has to be called again after each change the dialog
// makes.
void FillCameraList(PoolDialog& d) {
    d.cameraList = "CN   Serial        Model                                   Version";
    for (uint32_t cn = 0; cn < CameraCount && cn < kMaxCameras; ++cn) {
        char model[1024] = {};
        QvGet(cn, kSelModelText, model);
        model[sizeof model - 1] = 0;
        char line[1200];
        std::snprintf(line, sizeof line, "\n%d \t%d \t%s \t%d", static_cast<int32_t>(cn),
                      static_cast<int32_t>(CP[cn].Serial), model, static_cast<int32_t>(CP[cn].CamVer));
        d.cameraList += line;
    }
}

bool SerialReported(uint32_t serial) {
    for (uint32_t cn = 0; cn < CameraCount && cn < kMaxCameras; ++cn) {
        // Starts with the record's serial, which is what gets compared if QvGetCameraID leaves the
        // variable unwritten.
        uint32_t s = CP[cn].Serial;
        QvGetCameraID(cn, &s, nullptr);
        if (s == serial) return true;
    }
    return false;
}

std::string DialogText(const PoolDialog& d) {
    char state[160];
    std::snprintf(state, sizeof state, "\n&Camera: %s\n&Serial: %u\n&Persistent: %d", d.versionEntry.c_str(),
                  DialogSerial, d.persistent ? 1 : 0);
    return d.cameraList + state;
}

// The dialog's Add: the settings file of the serial decides the version, then
// the camera is added and the next free serial proposed, with no build or
// pass changing the pool in between. False when nothing was added (Cancel,
// or the pool lock not taken).
bool AddUnderPoolLock(PoolDialog& d) {
    const PoolLockHold pool(PoolLockWaitMs());
    if (!pool.Held()) {
        LogErr(qv::kMutexTimeout, "QvAddSimulatedCamera");
        return false;
    }
    const uint32_t selected = VersionOfEntry(d.versionEntry);
    const uint32_t serial = DialogSerial;
    char name[32];
    std::snprintf(name, sizeof name, "%d.stg", static_cast<int32_t>(serial));
    const std::string path = plat::JoinPath(RepositoryPath, name);

    // The selected version holds unless the user answers Yes to the file's version. After No, or
    // when the file's version is not supported, the file is deleted and the selection is used.
    uint32_t camVer = selected;
    if (plat::FileExists(path)) {
        std::error_code ec;
        // Write permission is added before the file may be deleted or used. A failure lands in ec
        // instead of being thrown, and the work goes on.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ec);
        const uint32_t fileVer = CamVerFromStg(path.c_str());
        if (!ClientVisible(fileVer)) {
            plat::DeleteFile(path);
        } else {
            char text[600];
            std::snprintf(text, sizeof text,
                          "The stg file for this camera serial already exists.\n%s\nAll parameters including camera "
                          "version  ( =%d ) will be taken from stg file if you confirm to use it.",
                          path.c_str(), static_cast<int32_t>(fileVer));
            constexpr unsigned kDefaultNo = 0x100;
            const int answer = plat::MessageBox(hOwnerWnd, text, "Warning !", plat::kMbYesNoCancel | kDefaultNo);
            // Leaves before anything is added or deleted, and the proposed serial stays as it was.
            if (answer == plat::kIdCancel) return false;
            if (answer == plat::kIdYes) {
                camVer = fileVer;
                DialogCamVer = fileVer;
                d.versionEntry = VersionEntry(fileVer);
            } else {
                plat::DeleteFile(path);
            }
        }
    }
    QvAddSimulatedCamera(camVer, serial);
    // Moves on at least once, then past serials in use: after adding 11 with 12 taken, 13 is
    // proposed. The search stops at kSimDlgValueMask, the largest value a dialog answer can carry.
    do ++DialogSerial;
    while (!IsSerialFree(DialogSerial) && DialogSerial < kSimDlgValueMask);
    return true;
}

// The notification waits until AddUnderPoolLock has returned, because its hold on the pool lock
// ends there.
void AddFromDialog(PoolDialog& d) {
    if (AddUnderPoolLock(d)) QvNotifyDeviceChange();
}

// Adds the stored list on request, whatever the persistent setting says. Unlike
// AddPersistentSimulatedPool it passes over pairs whose serial is in use, so cameras already
// restored are not added a second time.
void RestoreLast() {
    const int32_t wanted = ReadPreferenceInt(kSimPoolCntValue, "0");
    const std::string text = ReadPreference(kSimPoolValue, "", kSimPoolTextMax);
    if (text.empty()) QvfSetRegistryVal(kSimPoolValue, "");
    SimulatedPair pairs[kMaxCameras];
    const uint32_t stored = ParseSimulatedPool(text.c_str(), pairs, kMaxCameras);
    const uint32_t n = wanted < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(wanted), stored);
    // A serial found free must still be free when its camera is added.
    const PoolLockHold pool(PoolLockWaitMs());
    if (!pool.Held()) {
        LogErr(qv::kMutexTimeout, "QvAddSimulatedCamera");
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!QvfIsKnownCamera(pairs[i].camVer)) break;
        if (IsSerialFree(pairs[i].serial)) QvAddSimulatedCamera(pairs[i].camVer, pairs[i].serial);
    }
}

}  // namespace

void ResetSimulatedDialogForTest() {
    DialogCamVer = kDialogFirstVersion;
    DialogSerial = kDialogFirstSerial;
}

// Runs the dialog in rounds: each DialogBox call returns one answer, which changes the state, and
// the next round shows the text rebuilt from it. The persistent choice is written once after the
// loop, whichever way the loop ended, and kSimDlgMaxRounds bounds the rounds.
QVAPI ErrCode QvSimulatedPoolConfig(void) {
    if (DebOn(0)) Debprintf("\nQvSimulatedPoolConfig()");
    PoolDialog d;
    d.persistent = ReadPreferenceInt(kSimPoolPersistentValue, "0") != 0;
    while (SerialReported(DialogSerial) && DialogSerial < kSimDlgValueMask) ++DialogSerial;
    if (!ClientVisible(DialogCamVer)) DialogCamVer = kDialogFirstVersion;
    d.versionEntry = VersionEntry(DialogCamVer);
    FillCameraList(d);

    for (uint32_t round = 0; round < kSimDlgMaxRounds; ++round) {
        const int answer = plat::DialogBox(kSimDlgName, DialogText(d).c_str(), kSimDlgClose);
        // An answer can carry a command with a value in its low bits. If the mask were 0xFFFF,
        // 0x2000B would split into command 0x20000 and value 11. Answers without a value are
        // compared whole.
        const int command = answer & ~kSimDlgValueMask;
        const uint32_t value = static_cast<uint32_t>(answer & kSimDlgValueMask);
        if (answer == kSimDlgClose || answer < 0) break;
        if (command == kSimDlgSelectVersion) {
            // A version that is not supported is ignored, and the earlier selection stays.
            if (ClientVisible(value)) {
                DialogCamVer = value;
                d.versionEntry = VersionEntry(value);
            }
        } else if (command == kSimDlgSetSerial) {
            DialogSerial = value;
        } else if (answer == kSimDlgPersistent) {
            d.persistent = !d.persistent;
        } else if (answer == kSimDlgAdd) {
            AddFromDialog(d);
            FillCameraList(d);
        } else if (answer == kSimDlgRestoreLast) {
            RestoreLast();
            FillCameraList(d);
        }
    }

    QvfSetRegistryVal(kSimPoolPersistentValue, d.persistent ? "1" : "0");
    if (DebOn(2)) Debprintf("\nQvNotifyDeviceChange() called; bNewEnum:%d", bNewEnum.load());
    if (!bNewEnum.load()) QvCreateCameraPool(0);
    return 0;
}
