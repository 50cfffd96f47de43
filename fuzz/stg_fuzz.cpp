// A settings file as a disk hands it over, read the two ways the library
// reads one: into a camera record (header check, Setup and HardAdj copies,
// the two maps into the record's map buffers of any room, the tail of a
// record without connection) and into a client's buffers through the file
// parser, whose map buffers hold the width x height x 2 bytes its header
// promises. Every buffer is exactly as large as it is, so a copy past one
// is a finding.
//
// Input: kind (u8: even a record without connection, odd a connected one),
// model (u8: 0 an older model, 1 a FireWire head, 2 a Qv16 camera), room of
// the record's offset and gain maps (two u16, in bytes), then the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "fuzz_support.h"
#include "settings/stg_file.h"

namespace {

constexpr uint32_t kModels[] = {7, 5, 16001};
constexpr uint64_t kParseMapsMax = 4u << 20;   // larger maps: the parser gets no map buffers

Setup gSetup;
HardAdj gHardAdj;

const std::string& FilePath() {
    static const std::string path = "/tmp/qvcon_stg_fuzz_" + std::to_string(getpid()) + ".stg";
    return path;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// What a read may answer: success, a record without connection, no file,
// the checks' codes, or a code of the partition call of the no-connection
// tail (all below -220).
bool KnownReadCode(ErrCode st) {
    return st == qv::kOk || st == qv::kSimulated || st == qv::kCannotOpenStg || st <= qv::kCannotReadStgHeader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const bool connected = (in.Take<uint8_t>() & 1) != 0;
    const uint32_t model = kModels[in.TakeBelow(3)];
    const size_t offsetRoom = in.Take<uint16_t>();
    const size_t gainRoom = in.Take<uint16_t>() & ~size_t{1};
    if (in.size() > kStgImageMax + 65536) return -1;
    if (!WriteFile(FilePath(), in.data(), in.size())) return 0;

    // The record: blocks of its own, map buffers of the chosen room.
    CameraRecord& r = CP[1];
    std::unique_ptr<uint8_t[]> offsets(new uint8_t[offsetRoom ? offsetRoom : 1]);
    std::unique_ptr<uint16_t[]> gains(new uint16_t[gainRoom / 2 ? gainRoom / 2 : 1]);
    r.CameraKind = connected ? kKindEthernet : kKindSimulated;
    r.CamVer = model;
    r.Serial = 21001;
    r.pSetup = &gSetup;
    r.pHardAdj = &gHardAdj;
    r.CineParams = DefaultCineParams;
    r.hLiveCine = nullptr;
    r.pPixOffOrig = offsetRoom ? offsets.get() : nullptr;
    r.PixOffOrigBytes = offsetRoom;
    r.pPixGainOrig = gainRoom ? gains.get() : nullptr;
    r.PixGainOrigBytes = gainRoom;
    const ErrCode read = QvfReadStgFile(1, FilePath().c_str());
    FUZZ_CHECK(KnownReadCode(read));
    r.pPixOffOrig = nullptr;
    r.pPixGainOrig = nullptr;
    r.PixOffOrigBytes = r.PixGainOrigBytes = 0;
    r.pSetup = nullptr;
    r.pHardAdj = nullptr;

    // The parser: the client's buffers as the public header sizes them.
    uint64_t mapBytes = 0;
    if (in.size() >= kStgHeaderSize)
        mapBytes = uint64_t{GetAt<uint16_t>(in.data(), kStgMapWidth)} * GetAt<uint16_t>(in.data(), kStgMapHeight) * 2;
    const bool maps = mapBytes <= kParseMapsMax;
    std::unique_ptr<uint8_t[]> mapOffsets(new uint8_t[maps && mapBytes ? mapBytes : 1]);
    std::unique_ptr<uint8_t[]> mapGains(new uint8_t[maps && mapBytes ? mapBytes : 1]);
    auto setup = std::make_unique<Setup>();
    auto hardAdj = std::make_unique<HardAdj>();
    const ErrCode parsed = QvfParseStgFile(FilePath().c_str(), setup.get(), hardAdj.get(),
                                           maps && mapBytes ? mapOffsets.get() : nullptr,
                                           maps && mapBytes ? mapGains.get() : nullptr);
    FUZZ_CHECK(parsed == qv::kOk || parsed == qv::kCannotOpenStg ||
               (parsed <= qv::kCannotReadStgHeader && parsed >= qv::kStgDifferentSerials));
    return 0;
}
