#include "frame/reports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "QvFile.h"
#include "QvInt.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "core/text_copy.h"
#include "diag/debug_log.h"
#include "diag/log_sink.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/system_info.h"

namespace {

constexpr char kLibraryVersion[] = "13,6,800,0";
constexpr size_t kModuleLineSize = 1000;     // at most 999 characters
constexpr size_t kPieceSize = 4096;
constexpr uint32_t kCamerasReportSize = 10240;

// The libraries of the log's system report and of the report file, by their
// Windows names; the module search maps each to its shared object.
constexpr const char* kLogModules[] = {"QvInt.dll",   "QvCon.dll",      "QvFile.dll", "QvSig.dll",
                                       "QvSigV.dll",  "QvRange.dll",    "QvStreamer.dll", "QvPy.pyd",
                                       "Qv1394.dll",  "QvSharp.dll"};
constexpr const char* kFileModules[] = {"QvInt.dll",  "QvCon.dll",   "QvFile.dll",     "QvSig.dll",
                                        "QvSigV.dll", "QvRange.dll", "QvStreamer.dll", "Qv1394.dll"};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NowText() {
    char text[64] = {};
    QvfPrintTime(text, QvfTimeUINT32(nullptr), 0, 0);
    return text;
}

// The module a Windows name stands for, as loaded in this process. This
// library is whatever object holds this code (a test links it in whole).
std::optional<plat::LoadedModule> LoadedByName(const char* name) {
    if (std::strcmp(name, "QvCon.dll") == 0)
        return plat::ModuleHolding(reinterpret_cast<const void*>(&LogSystemReport));
    return plat::FindLoadedModule(BaseName(plat::SharedObjectName(name)).c_str());
}

std::string ModuleLine(const char* name, const std::optional<plat::LoadedModule>& m) {
    char line[kModuleLineSize];
    const std::string shown = name ? name : (m ? BaseName(m->path) : std::string());
    if (!m) {
        plat::Format(line, sizeof line, "\r\n%-14s --Not Loaded--", shown.c_str());
        return line;
    }
    const std::string file = BaseName(m->path);
    const int width = static_cast<int>(m->path.size() + 15 - file.size());
    // No version resource on this system: 0.0.0.0. Pointers print as 16 hex
    // digits, the width the "%08p" of the report gives them on a 64-bit system.
    plat::Format(line, sizeof line, "\r\n%-14s Version: %d.%d.%d.%d  64-bit From: %-*s at:[%p %p] Size: %x",
                 shown.c_str(), 0, 0, 0, 0, width, m->path.c_str(), reinterpret_cast<void*>(m->base),
                 reinterpret_cast<void*>(m->base + m->size), static_cast<uint32_t>(m->size));
    return line;
}

// The client executable's line: the module of the handle the client gave,
// else the executable this process runs.
std::string ClientModuleLine(HMODULE client) {
    std::optional<plat::LoadedModule> m;
    if (client) m = plat::ModuleOfHandle(client);
    if (!m) m = plat::ExecutableModule();
    return ModuleLine(nullptr, m);
}

// ---- The operating-system text ----

constexpr uint16_t kSuiteEnterprise = 0x0002;
constexpr uint16_t kSuiteDatacenter = 0x0080;
constexpr uint16_t kSuitePersonal = 0x0200;
constexpr uint16_t kSuiteBlade = 0x0400;
constexpr uint8_t kNtWorkstation = 1;

struct NtName {
    uint32_t major, minor;
    const char* text;
};
constexpr NtName kNtNames[] = {
    {10, 0, "Microsoft Windows 10.0, "},
    {6, 3, "Microsoft Windows 8.1, "},
    {6, 2, "Microsoft Windows 8.0, "},
    {6, 1, "Microsoft Windows 7, "},
    {6, 0, "Microsoft Windows Vista, "},
    {5, 2, "Microsoft Windows Server 2003 family, "},
    {5, 1, "Microsoft Windows XP "},
    {5, 0, "Microsoft Windows 2000 "},
};

std::string NtEdition(const plat::OsVersionRecord& v) {
    if (v.extended) {
        if (v.productType == kNtWorkstation) {
            if (v.major == 4) return "Workstation 4.0 ";
            return (v.suiteMask & kSuitePersonal) ? "Home Edition " : "Professional ";
        }
        if (v.major == 5 && v.minor == 2) {
            if (v.suiteMask & kSuiteDatacenter) return "Datacenter Edition ";
            if (v.suiteMask & kSuiteEnterprise) return "Enterprise Edition ";
            if (v.suiteMask == kSuiteBlade) return "Web Edition ";
            return "Standard Edition ";
        }
        if (v.major == 5 && v.minor == 0) {
            if (v.suiteMask & kSuiteDatacenter) return "Datacenter Server ";
            if (v.suiteMask & kSuiteEnterprise) return "Advanced Server ";
            return "Server ";
        }
        return (v.suiteMask & kSuiteEnterprise) ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
    }
    std::string text;
    if (v.productTypeKey == "WINNT") text = "Workstation ";
    else if (v.productTypeKey == "LANMANNT") text = "Server ";
    else if (v.productTypeKey == "SERVERNT") text = "Advanced Server ";
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%u.%u ", v.major, v.minor);
    return text + numbers;
}

std::string OsVersionText(const plat::OsVersionRecord& v) {
    std::string text = "\r\nOperating System Version:\r\n";
    char buf[512];
    const char second = v.servicePack.size() > 1 ? v.servicePack[1] : '\0';
    switch (v.platformId) {
    case 2: {
        const char* name = v.major < 5 ? "Microsoft Windows NT " : nullptr;
        for (const NtName& n : kNtNames)
            if (n.major == v.major && n.minor == v.minor) name = n.text;
        if (name) text += name;
        text += NtEdition(v);
        if (v.major == 4 && v.servicePack == "Service Pack 6" && v.hotfixQ246009)
            std::snprintf(buf, sizeof buf, "Service Pack 6a (Build %u)\r\n", v.build & 0xFFFF);
        else
            std::snprintf(buf, sizeof buf, "%s (Build %u)\r\n", v.servicePack.c_str(), v.build & 0xFFFF);
        text += buf;
        std::snprintf(buf, sizeof buf, "(OSVERSIONINFOEX: %u, %u, %u, %u, %u, %s, %u, %u, %u, %u, %u)", v.build,
                      v.major, v.minor, v.structSize, v.platformId, v.servicePack.c_str(), v.productType, v.reserved,
                      v.servicePackMajor, v.servicePackMinor, v.suiteMask);
        text += buf;
        break;
    }
    case 1:
        if (v.major == 4 && v.minor == 0) {
            text += "Microsoft Windows 95 ";
            if (second == 'B' || second == 'C') text += "OSR2 ";
        } else if (v.major == 4 && v.minor == 10) {
            text += "Microsoft Windows 98 ";
            if (second == 'A') text += "SE ";
        } else if (v.major == 4 && v.minor == 90) {
            text += "Microsoft Windows Millennium Edition\r\n";
        }
        break;
    case 0:
        text += "Microsoft Win32s\r\n";
        break;
    default:
        break;
    }
    return text;
}

}  // namespace

QVAPI ErrCode QvfWindowsVersionInfo(char* buffer, uint32_t size) {
    if (!buffer) return LogErr(qv::kNullPointer, "QvfWindowsVersionInfo");
    const std::optional<plat::OsVersionRecord> v = plat::GetOsVersionRecord();
    // Without a version record nothing is written.
    if (!v) return qv::kOk;
    CopyBounded(buffer, size, OsVersionText(*v));
    return qv::kOk;
}

QVAPI void QvfDirectXReport(char* buffer, uint32_t size) {
    if (!buffer) return;
    uint32_t major = 0, minor = 0;
    char letter = ' ';
    char text[96];
    if (QvfGetDirectXVersionViaDxDiag(&major, &minor, &letter) == 0)
        std::snprintf(text, sizeof text, "\r\n\r\nDirectX Version: %u.%u.%c", major, minor, letter);
    else
        std::snprintf(text, sizeof text, "\r\n\r\nDirectX Version: N/A");
    CopyBounded(buffer, size, text);
}

QVAPI ErrCode QvfReportDll(char* buffer, uint32_t size, const char* moduleName, HMODULE module) {
    if (!buffer) return LogErr(qv::kNullPointer, "QvfReportDll");
    std::optional<plat::LoadedModule> m;
    if (moduleName) m = LoadedByName(moduleName);
    else if (module) m = plat::ModuleHolding(module);
    CopyBounded(buffer, size, ModuleLine(moduleName, m));
    return qv::kOk;
}

std::string SimdLine(uint32_t level) {
    static constexpr const char* kLevels[] = {"MMX",    "SSE",    "SSE2", "SSE3", "SSSE3 (Supplementary SSE3)",
                                              "SSE4.1", "SSE4.2", "AVX",  "AVX_F16C"};
    if (level <= 1) return "\r\r\nProcessor: No SIMD";
    if (level <= 10) return std::string("\r\r\nProcessor SIMD extensions: ") + kLevels[level - 2];
    return "\r\r\nProcessor SIMD extensions: New, unknown";
}

QVAPI void QvfProcessorSIMDText(char* buffer) {
    if (!buffer) return;
    const std::string line = SimdLine(QvfGetSIMDVersion());
    std::memcpy(buffer, line.c_str(), line.size() + 1);
}

namespace {

// What the log's system report and the report file both tell, each piece
// as its own text: the operating system (and the status of reading it),
// DirectX, the client's executable and one line per library named.
struct SystemPieces {
    ErrCode osStatus = qv::kOk;
    std::string os, directX, client;
    std::vector<std::string> modules;
};

SystemPieces GatherSystemPieces(HMODULE client, std::span<const char* const> moduleNames) {
    SystemPieces p;
    std::vector<char> piece(kPieceSize);
    piece[0] = '\0';
    p.osStatus = QvfWindowsVersionInfo(piece.data(), kPieceSize);
    p.os = piece.data();
    piece[0] = '\0';
    QvfDirectXReport(piece.data(), kPieceSize);
    p.directX = piece.data();
    p.client = ClientModuleLine(client);
    for (const char* name : moduleNames) p.modules.push_back(ModuleLine(name, LoadedByName(name)));
    return p;
}

}  // namespace

void LogSystemReport() {
    Debprintf("\r\n\r\nSystem Report");
    const SystemPieces pieces = GatherSystemPieces(nullptr, kLogModules);
    Debprintf("%s", pieces.os.c_str());
    Debprintf("%s", pieces.directX.c_str());
    Debprintf("%s", pieces.client.c_str());
    Debprintf("\nDlls:");
    for (const std::string& line : pieces.modules) Debprintf("%s", line.c_str());
    Debprintf("%s", SimdLine(QvfGetSIMDVersion()).c_str());
    const plat::MemoryStatus mem = plat::GetMemoryStatus();
    Debprintf("\nTotal Physical Memory: %ld MB", static_cast<long>(mem.totalPhysical >> 20));
    Debprintf("\nTotal Virtual Memory: %ld MB", static_cast<long>(mem.totalVirtual >> 20));
    Debprintf("\nAvailable Virtual Memory: %ld MB", static_cast<long>(mem.availableVirtual >> 20));
    uint8_t ht = 255, perPhysical = 255, physical = 255, logical = 255;
    QvCPUInfo(&ht, &perPhysical, &physical, &logical);
    static constexpr const char* kHyperThreading[] = {
        "\nHyper-threading: not capable", "\nHyper-threading: enabled\n", "\nHyper-threading: disabled",
        "\nHyper-threading: capable but not enabled\n", "\nHyper-threading: cannot be detected\n"};
    if (ht < std::size(kHyperThreading)) Debprintf("%s", kHyperThreading[ht]);
    Debprintf("\nLogical processors per physical processor: %d", perPhysical);
    if (physical == 255)
        Debprintf("\nPhysical processors: unknown");
    else
        Debprintf("\nPhysical processors: %d", physical);
    Debprintf("\nLogical processors: %d", logical);
    // Drive letters are a Windows notion: this system has no fixed drives to list.
    Debprintf("\nFixed Drives:");
    Debprintf("\n");
}

void LogRegistrationBanner() {
    ModuleRanges();   // found now, while the modules of this start are loaded
    Debprintf("\n \n       ==============================================\n       New register to QvCon.dll, "
              "Version: %s\n       ==============================================",
              kLibraryVersion);
    LogTimeLine();
    const std::optional<plat::LoadedModule> self = LoadedByName("QvCon.dll");
    Debprintf("\nDll loaded from the file  : %s", self ? self->path.c_str() : "");
    Debprintf("\n  by the calling process : %s", ClientExePath);
    Debprintf("\nDebugging masks: QvCon:0x%x  Quorvan: 0x%x QvInt:0x%x  QvFile:0x%x  QvSig:0x%x  QvSigV:0x%x  "
              "QvRange:0x%x  QvStreamer:0x%x  QvPy:0x%x",
              MaskByIndex(1), MaskByIndex(0), MaskByIndex(2), MaskByIndex(3), MaskByIndex(4), MaskByIndex(5),
              MaskByIndex(6), MaskByIndex(7), MaskByIndex(8));
    Debprintf("\n  ToRam logging option: %d", static_cast<int>(ToRamNow()));
    LogSystemReport();
}

void LogTimeLine() {
    Debprintf("\nCurrent computer time: %s Computer tick: %u", NowText().c_str(), plat::GetTickCount());
}

QVAPI ErrCode QvfReport(HMODULE clientModule) {
    const std::string path = plat::JoinPath(RepositoryPath, "QvReport.txt");
    std::remove(path.c_str());
    std::string text = "Quorvan Report\r\n==============\r\n\r\n";
    const SystemPieces pieces = GatherSystemPieces(clientModule, kFileModules);
    const ErrCode status = pieces.osStatus;
    text += pieces.os;
    text += pieces.directX;
    std::vector<char> cameras(kCamerasReportSize);
    cameras[0] = '\0';
    QvfCamerasReport(cameras.data(), kCamerasReportSize);
    text += cameras.data();
    text += "Quorvan Files:\r\n";
    text += pieces.client;
    for (const std::string& line : pieces.modules) text += line;
    text += "\r\n\r\nSTG&LOG Repository Path: ";
    text += RepositoryPath;
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) return LogErr(qv::kCannotWriteFile, "QvfReport");
    // A report that is not on disk is not shown.
    if (!written) return LogErr(qv::kCannotWriteFile, "QvfReport");
    // Shown with the viewer the user named, from an argument vector: the
    // path is one argument whatever it holds.
    const char* viewer = std::getenv("QVCON_VIEWER");
    if (!viewer || !*viewer) {
        if (DebOn(0)) Debprintf("\nQvfReport: %s written; no viewer is set (QVCON_VIEWER), nothing shown", path.c_str());
        return status;
    }
    if (!plat::StartDetached({viewer, path}) && DebOn(0)) Debprintf("\nQvfReport: the viewer %s did not start", viewer);
    return status;
}
