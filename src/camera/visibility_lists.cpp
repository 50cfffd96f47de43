// The visible and ignored camera lists, the "DisableVisible" switch, and the
// filters that apply them to a discovery list.
#include "camera/visibility_lists.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "diag/debug_log.h"
#include "platform/registry.h"
#include "core/library_state.h"
#include "core/camera_record.h"
#include "camera/discovery.h"
#include "qvcon/diag.h"
#include "qvcon/pool.h"

namespace {

// The braces, colon and backslash are separators along with blanks, commas and line ends, so a
// list written as "{1f, 0x2a}" splits into the same pieces as "1f 2a".
constexpr std::string_view kListSeparators = " ,:{}\t\r\n\\";
constexpr long kRegMoreData = 234;

// The -1 for a character that is no hex digit doubles as the stop condition of the scan in
// ReadHexPiece.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading hex digits of a piece, as "%x" reads them; false when there are none
// or the number does not fit an IPv4 address.
bool ReadHexPiece(std::string_view piece, uint32_t* out) {
    // The value is 64 bits wide so that the digit that passes 32 bits can be detected before
    // anything wraps. The test after each digit keeps it bounded however long the piece is, and
    // leading zeros do no harm.
    uint64_t value = 0;
    size_t i = 0;
    // The prefix is skipped only when a hex digit follows it. "0x2a" gives 0x2a, while a bare "0x"
    // is read from its first character and gives 0, with the x ending the number.
    if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X') && HexDigit(piece[2]) >= 0) i = 2;
    size_t start = i;
    for (; i < piece.size() && HexDigit(piece[i]) >= 0; ++i) {
        value = value * 16 + static_cast<uint64_t>(HexDigit(piece[i]));
        if (value > UINT32_MAX) return false;
    }
    // No digit was consumed, so *out stays untouched and the caller must not use it. Trailing
    // characters are no error: "12g4" gives 0x12.
    if (i == start) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool Contains(uint32_t count, const uint32_t* list, uint32_t address) {
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == address) return true;
    return false;
}

// The socket address is in network byte order, the lists are in host order. Comparisons between
// the two go through this conversion.
uint32_t EntryAddress(const DiscoveredCam& entry) { return ntohl(entry.CameraIP.sin_addr.s_addr); }

std::string AddressRows(uint32_t count, const uint32_t* list) {
    std::string rows;
    char row[64];
    for (uint32_t i = 0; i < count; ++i) {
        snprintf(row, sizeof row, "\n               %d.%d.%d.%d ", list[i] >> 24, (list[i] >> 16) & 255,
                 (list[i] >> 8) & 255, list[i] & 255);
        rows += row;
    }
    return rows;
}

// Keeps the entries the predicate accepts, in their order.
template <typename Keep>
void KeepEntries(uint32_t* count, DiscoveredCam* list, Keep keep) {
    // kept never runs ahead of i, so a copy only overwrites an entry that was already tested. With
    // entries 1 and 3 of 0 to 3 accepted, 1 moves to slot 0, 3 moves to slot 1, and slots 2 and 3
    // are cleared.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < *count; ++i)
        if (keep(list[i])) {
            if (kept != i) list[kept] = list[i];
            ++kept;
        }
    // Entries beyond the new count are zeroed, so no moved or rejected camera stays readable
    // behind the end.
    for (uint32_t i = kept; i < *count; ++i) memset(&list[i], 0, sizeof list[i]);
    *count = kept;
}

// Stands in for a listed camera without an answer. Only the address, the command port and the
// offline flag are set; the serial stays 0, which RemoveRepeatedSerial does not compare.
DiscoveredCam Placeholder(uint32_t address, uint32_t offline) {
    DiscoveredCam entry;
    memset(&entry, 0, sizeof entry);
    entry.CameraIP.sin_family = AF_INET;
    entry.CameraIP.sin_addr.s_addr = htonl(address);
    entry.CameraIP.sin_port = htons(CommandPort());
    entry.Offline = offline;
    return entry;
}

}  // namespace

// Writes the form that ParseCameraList reads back: eight hex digits and a space for each address.
// The trailing space only yields an empty rest there. A null list gives an empty text.
std::string FormatCameraList(uint32_t count, const uint32_t* list) {
    std::string text;
    char item[16];
    for (uint32_t i = 0; i < count && list; ++i) {
        snprintf(item, sizeof item, "%08x ", list[i]);
        text += item;
    }
    return text;
}

// list must have room for kMaxListedCameras addresses; parsing stops when it is full or after
// kCameraListTextMax characters. Pieces that are not hex numbers are skipped without an error, so
// the count can be smaller than the number of pieces.
uint32_t ParseCameraList(const char* text, uint32_t* list) {
    if (!text) return 0;
    std::string_view rest(text, strnlen(text, kCameraListTextMax));
    uint32_t count = 0;
    while (!rest.empty() && count < kMaxListedCameras) {
        size_t end = rest.find_first_of(kListSeparators);
        std::string_view piece = rest.substr(0, end);
        uint32_t address;
        if (!piece.empty() && ReadHexPiece(piece, &address)) list[count++] = address;
        // The last piece has no separator behind it. Without this exit, end + 1 would wrap to 0,
        // nothing would be removed and the same piece would be parsed again.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return count;
}

// On a failed read *count is 0 and list is left as it was, so callers may go on with an empty list
// and treat the status separately.
ErrCode ReadCameraList(const char* valueName, uint32_t* count, uint32_t* list) {
    char text[kCameraListTextMax + 1] = "";   // the default: an empty list
    ErrCode status = QvfGetRegistryStr(valueName, text, sizeof text);
    // A list longer than the reader takes is read as far as it goes.
    if (status == kRegMoreData) status = 0;
    *count = status == 0 ? ParseCameraList(text, list) : 0;
    return status;
}

ErrCode WriteCameraList(const char* valueName, uint32_t count, const uint32_t* list) {
    // The bound protects the fixed array below; addresses past it are dropped silently.
    if (count > kMaxListedCameras) count = kMaxListedCameras;
    uint32_t kept[kMaxListedCameras];
    uint32_t n = 0;
    // Only neighbouring repeats are dropped, since the order of the list carries meaning: 5, 5, 7,
    // 5 is stored as 5, 7, 5.
    for (uint32_t i = 0; i < count; ++i)
        if (i == 0 || list[i] != list[i - 1]) kept[n++] = list[i];
    return QvfSetRegistryVal(valueName, FormatCameraList(n, kept).c_str());
}

// Only the first character decides, and the buffer starts as "0", so the visible list applies
// unless a text beginning with 1 is read. The registry code goes to status when the caller wants
// it.
bool VisibleDisabled(ErrCode* status) {
    char text[16] = "0";
    ErrCode code = QvfGetRegistryStr(kDisableVisibleValue, text, sizeof text);
    if (status) *status = code;
    return text[0] == '1';
}

// Returns 0 for a listed address too while the list is switched off. The switch and the list are
// read from the registry on each call; code that tests many entries takes one VisibleSetting
// instead.
uint32_t IsIpVisible(uint32_t hostOrderIp) {
    if (hostOrderIp == 0 || VisibleDisabled()) return 0;
    uint32_t count = 0;
    uint32_t list[kMaxListedCameras];
    ReadCameraList(kVisibleCamerasValue, &count, list);
    return Contains(count, list, hostOrderIp) ? 1 : 0;
}

// ---- exported list functions ----

namespace {

// Both outputs are optional, which lets a caller ask for the count alone. No size is passed in, so
// a non-null list must hold kMaxListedCameras addresses.
ErrCode GetList(const char* valueName, uint32_t* count, uint32_t* list, const char* function) {
    uint32_t n = 0;
    uint32_t addresses[kMaxListedCameras];
    ErrCode status = ReadCameraList(valueName, &n, addresses);
    if (count) *count = n;
    if (list) memcpy(list, addresses, n * sizeof addresses[0]);
    return LogErr(status, function);
}

ErrCode AddToList(const char* valueName, uint32_t address, const char* function) {
    // Address 0 is accepted as a request with nothing to do, and the registry is not touched.
    if (address == 0) return 0;
    uint32_t count = 0;
    uint32_t list[kMaxListedCameras];
    ErrCode status = ReadCameraList(valueName, &count, list);
    // A full list is refused before anything is written, even when the address is already in it.
    if (count >= kMaxListedCameras) return LogErr(qv::kTooManyCameras, function);
    // New addresses go to the end, which gives them the last position when FilterCamToLists orders
    // cameras by the visible list. An address equal to the current last one is dropped again by
    // WriteCameraList.
    list[count++] = address;
    Merge(status, WriteCameraList(valueName, count, list));
    return LogErr(status, function);
}

// Removes each copy of the address, compacting the list in place. The list is written back even
// when nothing matched, so an unknown address is no error by itself.
ErrCode RemoveFromList(const char* valueName, uint32_t address, const char* function) {
    uint32_t count = 0;
    uint32_t list[kMaxListedCameras];
    ErrCode status = ReadCameraList(valueName, &count, list);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] != address) list[kept++] = list[i];
    Merge(status, WriteCameraList(valueName, kept, list));
    return LogErr(status, function);
}

}  // namespace

QVAPI ErrCode QvGetVisibleIp(uint32_t* count, uint32_t* list) {
    return GetList(kVisibleCamerasValue, count, list, "QvGetVisibleIp");
}

QVAPI ErrCode QvGetIgnoredIp(uint32_t* count, uint32_t* list) {
    return GetList(kIgnoredCamerasValue, count, list, "QvGetIgnoredIp");
}

QVAPI ErrCode QvAddVisibleIp(uint32_t address) { return AddToList(kVisibleCamerasValue, address, "QvAddVisibleIp"); }

QVAPI ErrCode QvAddIgnoredIp(uint32_t address) { return AddToList(kIgnoredCamerasValue, address, "QvAddIgnoredIp"); }

QVAPI ErrCode QvRemoveVisibleIp(uint32_t address) {
    return RemoveFromList(kVisibleCamerasValue, address, "QvRemoveVisibleIp");
}

QVAPI ErrCode QvRemoveIgnoredIp(uint32_t address) {
    return RemoveFromList(kIgnoredCamerasValue, address, "QvRemoveIgnoredIp");
}

QVAPI ErrCode QvMakeAllIpVisible(void) {
    // Both lists are emptied, the second one even when writing the first fails. The
    // "DisableVisible" switch keeps its value.
    ErrCode status = WriteCameraList(kVisibleCamerasValue, 0, nullptr);
    Merge(status, WriteCameraList(kIgnoredCamerasValue, 0, nullptr));
    return LogErr(status, "QvMakeAllIpVisible");
}

QVAPI ErrCode QvDisableVisible(uint32_t disable) {
    return LogErr(QvfSetRegistryVal(kDisableVisibleValue, disable ? "1" : "0"), "QvDisableVisible");
}

QVAPI uint32_t QvIsVisibleDisabled(void) { return VisibleDisabled() ? 1 : 0; }

// ---- filters over a discovery list ----

void RemoveRepeatedSerial(uint32_t* count, DiscoveredCam* list) {
    // The clamp comes first because the loops below index the list up to *count.
    if (*count > kMaxDiscovered) *count = kMaxDiscovered;
    // The first entry with a serial wins and later ones are removed: serials 7, 0, 7, 9 become 7,
    // 0, 9. The inner pass shrinks *count, which this loop reads again on each turn.
    for (uint32_t i = 0; i < *count; ++i) {
        uint32_t serial = list[i].Serial;
        // Serial 0 identifies no camera, so several such entries may stay side by side.
        if (serial == 0) continue;
        uint32_t kept = i + 1;
        for (uint32_t j = i + 1; j < *count; ++j)
            if (list[j].Serial != serial) {
                if (kept != j) list[kept] = list[j];
                ++kept;
            }
        for (uint32_t j = kept; j < *count; ++j) memset(&list[j], 0, sizeof list[j]);
        *count = kept;
    }
    if (DebOn(2))
        LogDiscoveredList("\nRemoveRepeatedSerial() -  List of %d discovered cameras\n i Vers. Serial            Name    "
                          "     CameraIP qv Offline AnswerTime\n%s",
                          *count, list);
}

namespace {

// The pool and its checks take an unreadable or missing list as the empty
// list it defaults to: that is no failure of theirs, so the registry's code
// is only logged (a list that was not found is not even that).
void ListReadTaken(ErrCode code, const char* function) {
    if (code != 0 && code != plat::kRegNotFound) LogErr(code, function);
}

// The visible-cameras setting as the pool and its checks take it: whether it
// applies, and its list (an unreadable one is empty).
struct VisibleSetting {
    bool enabled = false;
    uint32_t count = 0;
    uint32_t list[kMaxListedCameras];
};

// The list is read even when the switch turns it off, so users must test enabled as well as count.
VisibleSetting ReadVisibleSetting() {
    VisibleSetting v;
    ErrCode code = 0;
    v.enabled = !VisibleDisabled(&code);
    ListReadTaken(code, "VisibleDisabled");
    ListReadTaken(ReadCameraList(kVisibleCamerasValue, &v.count, v.list), "ReadCameraList");
    return v;
}

}  // namespace

ErrCode FilterCamToLists(uint32_t* count, DiscoveredCam* list) {
    if (*count > kMaxDiscovered) *count = kMaxDiscovered;
    ErrCode status = 0;
    // One snapshot serves the whole call, so the switch and the list cannot change between two
    // entries.
    const VisibleSetting vis = ReadVisibleSetting();
    uint32_t ignoredCount = 0;
    uint32_t ignored[kMaxListedCameras];
    ListReadTaken(ReadCameraList(kIgnoredCamerasValue, &ignoredCount, ignored), "ReadCameraList");
    const bool newEnum = bNewEnum.load() != 0;
    if (DebOn(2)) {
        Debprintf("\nFilterCamToLists(), bNewEnum: %d, VisibleEnabled: %d\n               A: VisibleIp (Connect only "
                  "to), Count: %d %s",
                  newEnum ? 1 : 0, vis.enabled ? 1 : 0, vis.count, AddressRows(vis.count, vis.list).c_str());
        Debprintf("\n               B: IgnoredIp (Do not connect to), Count: %d%s", ignoredCount,
                  AddressRows(ignoredCount, ignored).c_str());
    }
    // Zero means that no visible list applies, either because it is empty or because it is
    // switched off. Three listed cameras with the switch off also give 0, and the ignored list
    // then decides.
    const uint32_t applying = vis.enabled ? vis.count : 0;

    if (applying > 0) {
        // In the new enumeration mode nothing is dropped here: the ordering below leaves out
        // answers whose address has no position in the visible list.
        if (!newEnum)
            KeepEntries(count, list,
                        [&](const DiscoveredCam& e) { return Contains(applying, vis.list, EntryAddress(e)); });
    } else {
        // The ignored list counts only in this branch. A camera on both lists is therefore kept
        // while the visible list applies.
        KeepEntries(count, list, [&](const DiscoveredCam& e) { return !Contains(ignoredCount, ignored, EntryAddress(e)); });
    }

    if (!newEnum || applying == 0) {
        RemoveRepeatedSerial(count, list);
        return LogErr(status, "FilterCamToLists");
    }

    // The visible list fixes the order: each listed position gets the last
    // answer from its address, every other position a placeholder.
    DiscoveredCam ordered[kMaxDiscovered];
    // Tracks positions rather than testing the entry itself, so an answer with zero fields is not
    // mistaken for a gap.
    bool filled[kMaxDiscovered] = {};
    memset(ordered, 0, sizeof ordered);
    for (uint32_t i = 0; i < *count; ++i) {
        uint32_t address = EntryAddress(list[i]);
        // The search stops at the first position with this address, while a later answer
        // overwrites an earlier one. With A, B, C listed and answers C1, A, C2, the result is A,
        // an offline placeholder for B, and C2.
        for (uint32_t p = 0; p < applying; ++p)
            if (vis.list[p] == address) {
                ordered[p] = list[i];
                filled[p] = true;
                break;
            }
    }
    for (uint32_t p = 0; p < applying; ++p)
        if (!filled[p]) ordered[p] = Placeholder(vis.list[p], 1);
    // The whole array is copied, not just the used part, so the caller's list must have room for
    // kMaxDiscovered entries whatever its count.
    memcpy(list, ordered, sizeof ordered);
    *count = applying;
    return LogErr(status, "FilterCamToLists");
}

ErrCode EnumerateIpCameras(uint32_t* count, DiscoveredCam* list) {
    ErrCode status = DiscoverCam(count, list, kPoolDiscoveryMs);
    // Saved now because the filters below change *count, and the last step needs to know whether
    // any camera answered at all.
    const uint32_t answered = *count;
    const VisibleSetting vis = ReadVisibleSetting();

    if (vis.enabled && vis.count > 0) {
        if (bNewEnum.load()) {
            // Without answers this yields only placeholders marked offline; the loop after the
            // branches clears that mark so that they are tried.
            Merge(status, FilterCamToLists(count, list));
        } else if (answered > 0) {
            // The setting read above decides each entry; address 0 is never visible.
            KeepEntries(count, list, [&](const DiscoveredCam& e) {
                const uint32_t address = EntryAddress(e);
                return address != 0 && Contains(vis.count, vis.list, address);
            });
        } else {
            // In the old mode an empty discovery is replaced by the visible list itself, with the
            // entries not marked offline.
            memset(list, 0, kMaxDiscovered * sizeof list[0]);
            for (uint32_t p = 0; p < vis.count; ++p) list[p] = Placeholder(vis.list[p], 0);
            *count = vis.count;
        }
        // Nobody answered: every listed camera is tried directly.
        if (answered == 0)
            for (uint32_t i = 0; i < *count; ++i) list[i].Offline = 0;
    } else {
        uint32_t ignoredCount = 0;
        uint32_t ignored[kMaxListedCameras];
        ListReadTaken(ReadCameraList(kIgnoredCamerasValue, &ignoredCount, ignored), "ReadCameraList");
        KeepEntries(count, list, [&](const DiscoveredCam& e) { return !Contains(ignoredCount, ignored, EntryAddress(e)); });
    }
    return LogErr(status, "EnumerateIpCameras");
}

// ---- does the pool still match the network? ----

QVAPI ErrCode QvCheckCameraPool(uint32_t* changed) {
    // *changed is an output only: it is reset here and set to 1 by the first difference in either
    // direction, a pool camera without an answer or an answer without a pool camera.
    if (!changed) return LogErr(qv::kNullPointer, "QvCheckCameraPool");
    if (DebOn(2)) Debprintf("\nQvCheckCameraPool - start");
    *changed = 0;
    // The new enumeration mode keeps the pool current by itself.
    if (bNewEnum.load()) {
        if (DebOn(2)) Debprintf("\nQvCheckCameraPool - return %d", 0);
        return 0;
    }
    DiscoveredCam list[kMaxDiscovered];
    uint32_t count = 0;
    ErrCode status = DiscoverCam(&count, list, kCheckPoolDiscoveryMs);
    const VisibleSetting vis = ReadVisibleSetting();
    // With a visible list in force and no answer at all, the pool is reported unchanged. Going on
    // would count each Ethernet camera in the pool as lost.
    if (vis.enabled && vis.count > 0 && count == 0) {
        if (DebOn(2)) Debprintf("\nQvCheckCameraPool - return %d", status);
        return LogErr(status, "QvCheckCameraPool");
    }
    // The answers pass the same lists as the pool, otherwise an ignored camera would be reported
    // as new on each check.
    Merge(status, FilterCamToLists(&count, list));

    bool marked[kMaxDiscovered] = {};
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        const CameraRecord& record = CP[cn];
        if (record.CameraKind != kKindEthernet) continue;
        uint32_t address = ntohl(record.CamIpAddr.sin_addr.s_addr);
        bool matched = false;
        // Address or serial is enough, so a camera that came back under another address still
        // matches its record. The loop does not stop at the first match: all answers of one camera
        // must be marked, or the rest would look like new cameras below.
        for (uint32_t i = 0; i < count; ++i)
            if (EntryAddress(list[i]) == address || (record.Serial != 0 && list[i].Serial == record.Serial)) {
                marked[i] = true;
                matched = true;
            }
        if (!matched) {
            *changed = 1;
            if (DebOn(2))
                Debprintf("\nQvCheckCameraPool - An IP camera did not answer to broadcast: IP address: %d.%d.%d.%d ",
                          address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
        }
    }
    // What is still unmarked matched no Ethernet record in the pool.
    for (uint32_t i = 0; i < count; ++i)
        if (!marked[i]) {
            *changed = 1;
            uint32_t address = EntryAddress(list[i]);
            if (DebOn(2))
                Debprintf("\nQvCheckCameraPool - A new camera answered to broadcast: IP address: %d.%d.%d.%d ",
                          address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
        }
    if (DebOn(2)) Debprintf("\nQvCheckCameraPool - return %d", *changed);
    return LogErr(status, "QvCheckCameraPool");
}
