// Camera records for the recording tests: Ethernet cameras on emulated
// cameras, simulated and FireWire records, each with parameter blocks and a
// Setup of its own; J4 systems linked as the pool links them; a FireWire
// register script that logs every access; and the transcript of several
// emulated cameras in the one order they were sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "core/record_blocks.h"
#include "qvcam.h"
#include "transport/emu_fixture.h"
#include "transport/firewire_registers.h"

namespace rectest {

constexpr uint32_t kCines = 16;   // the cines a caller sees on these cameras (maxcines)

// A FireWire camera's registers. Reads answer from `words` (a register with
// a queue in `sequence` answers its values in turn, the last one for ever);
// every access is logged as "r 0x44" or "w 0x2c=1" (a block of several words
// as "w 0x110=1,2,..."); an offset in `failing` fails every attempt.
struct FwScript {
    std::map<uint32_t, uint32_t> words;
    std::map<uint32_t, std::vector<uint32_t>> sequence;
    std::set<uint32_t> failing;
    std::vector<std::string> log;
    std::vector<uint32_t> pauses;

    static uint32_t Offset(const uint8_t* block) { return GetAt<uint32_t>(block, kFwBlockOffAddrLow) - 0xFF000000u; }
    static std::string Hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", v);
        return text;
    }
    // A block of several words reads and writes the words at off, off + 4, ...
    static uint32_t Words(const uint8_t* block) { return std::max<uint32_t>(GetAt<uint32_t>(block, kFwBlockOffLength) / 4, 1); }
    static int32_t Read(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwScript*>(ctx);
        const uint32_t off = Offset(block);
        if (s->failing.count(off)) return 1;
        s->log.push_back("r " + Hex(off));
        for (uint32_t i = 0; i < Words(block); ++i) {
            uint32_t v = s->words[off + 4 * i];
            if (auto it = s->sequence.find(off); i == 0 && it != s->sequence.end() && !it->second.empty()) {
                v = it->second.front();
                if (it->second.size() > 1) it->second.erase(it->second.begin());
            }
            for (int b = 0; b < 4; ++b) block[kFwBlockHeader + 4 * i + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
        }
        return 0;
    }
    static int32_t Write(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwScript*>(ctx);
        const uint32_t off = Offset(block);
        if (s->failing.count(off)) return 1;
        std::string line = "w " + Hex(off) + "=";
        for (uint32_t i = 0; i < Words(block); ++i) {
            const uint8_t* p = block + kFwBlockHeader + 4 * i;
            const uint32_t v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
            s->words[off + 4 * i] = v;
            line += (i ? "," : "") + std::to_string(v);
        }
        s->log.push_back(line);
        return 0;
    }
    static void Pause(void* ctx, uint32_t ms) { static_cast<FwScript*>(ctx)->pauses.push_back(ms); }
    static uint32_t Tick(void*) { return 0; }
};

// One camera of a transcript: the name its lines carry, and its log.
struct Named {
    const char* name;
    qvcam::Camera* cam;
};

class RecordingTest : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        savedCallerVersion_ = CallerVersion;
        savedBlockSize_ = FireWireBlockSize;
        CallerVersion = 800;
        FireWireBlockSize = kFwDefaultBlockSize;
    }
    void TearDown() override {
        SetFwBackend(nullptr);
        EmuTest::TearDown();
        CallerVersion = savedCallerVersion_;
        FireWireBlockSize = savedBlockSize_;
    }

    // An emulated camera at 127.0.0.<host> holding no cine yet.
    qvcam::Camera& StartCam(int host, uint32_t model, uint32_t serial = 21001, uint32_t firmware = 700) {
        qvcam::Config c;
        c.address = "127.0.0." + std::to_string(host);
        c.model = model;
        c.serial = serial;
        c.firmware = firmware;
        c.storedImages = 0;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << c.address;
        return *cams_.back();
    }

    // Blocks, a Setup and the capability words the recording calls read; the
    // rest of the model's capabilities and a memory size, so that the cine
    // parameters read back are what such a camera gives.
    void GiveBlocks(uint32_t cn, uint32_t camVer, uint32_t partitions, uint32_t kernsz = 64) {
        CameraRecord& r = CP[cn];
        r.CamVer = camVer;
        QvfFillCapabilities(camVer, 700, &r.Caps);
        r.FBMSize = 8192;
        r.Caps.maxcines = kCines;
        r.Caps.kernsz = kernsz;
        r.PartitionCnt = partitions;
        r.SourceCN = cn;
        r.VirtualCN = -1;
        setups_.push_back(std::make_unique<::Setup>());
        std::memset(setups_.back().get(), 0, sizeof(::Setup));
        r.pSetup = setups_.back().get();
        blocks_.push_back(std::make_unique<AcquiParams[]>(kCines));
        std::memset(blocks_.back().get(), 0, sizeof(AcquiParams) * kCines);
        r.CineParams = blocks_.back().get();
        if (std::find(used_.begin(), used_.end(), cn) == used_.end()) used_.push_back(cn);
    }

    // Record cn: an Ethernet camera of version camVer on cam.
    void Net(uint32_t cn, qvcam::Camera& cam, uint32_t camVer, uint32_t partitions = 1, uint32_t kernsz = 64) {
        Attach(cn, cam);
        CP[cn].FirmwareVersion = cam.config().firmware;
        GiveBlocks(cn, camVer, partitions, kernsz);
        cam.ClearRequests();
    }

    void Sim(uint32_t cn, uint32_t camVer, uint32_t partitions) {
        emu::ResetRecord(cn);
        CP[cn].CameraKind = kKindSimulated;
        GiveBlocks(cn, camVer, partitions);
        RecountCameras();
    }

    void FireWire(uint32_t cn, FwScript& script, uint32_t partitions = 1) {
        emu::ResetRecord(cn);
        CP[cn].CameraKind = kKindFireWire;
        GiveBlocks(cn, 5, partitions);
        SetAt<uint32_t>(CP[cn].pSetup, kSetupDecimation, 1);   // a FireWire camera keeps none of its own
        const FwBackend backend{FwScript::Read, FwScript::Write, FwScript::Pause, FwScript::Tick, &script};
        SetFwBackend(&backend);
    }

    // Parameter blocks a FireWire camera could hold: the live and the recorded
    // cine's 1000 frames/s, 500 µs, 50 post-trigger frames at 1024 x 512 with
    // auto exposure; the recorded cine's 22 images from 28 and its trigger
    // time.
    static void CineRegisters(FwScript& fw) {
        const uint32_t block[10] = {1000, 500, 0, 0, 50, 1024, 512, 0, 1, 0};
        for (uint32_t i = 0; i < 10; ++i) fw.words[0x110 + 4 * i] = fw.words[0x138 + 4 * i] = block[i];
        fw.words[0x70] = 40u << 8;
        fw.words[0x74] = 0;
        fw.words[0x78] = 64 | (32u << 16);
        fw.words[0xDC] = 22;
        fw.words[0xD8] = 22;
        fw.words[0x108] = 22;
        fw.words[0x10C] = 28;
        fw.words[0x80] = 1700000000;
    }
    static std::vector<std::string> LiveCineReads() { return {"r 0x110", "r 0xdc", "r 0x70"}; }
    static std::vector<std::string> RecordedCineReads() {
        return {"r 0x138", "r 0x70", "r 0x108", "r 0xd8", "r 0x10c", "r 0x7c"};
    }

    // A J4 system as the pool links it: the units' source, the source's unit
    // list (in slice order) and its virtual camera (-1: none), which copies
    // the list.
    static void LinkJ4(uint32_t master, const std::vector<uint32_t>& units, int32_t virtualCn) {
        CameraRecord& m = CP[master];
        m.MemExtCnt = static_cast<uint32_t>(units.size());
        m.SliceCnt = m.MemExtCnt;
        for (size_t i = 0; i < units.size(); ++i) {
            m.UnitCN[i] = units[i];
            CP[units[i]].SourceCN = master;
        }
        m.VirtualCN = virtualCn;
        if (virtualCn < 0) return;
        CameraRecord& v = CP[virtualCn];
        v.SourceCN = master;
        v.MemExtCnt = m.MemExtCnt;
        v.SliceCnt = m.SliceCnt;
        std::memcpy(v.UnitCN, m.UnitCN, sizeof v.UnitCN);
    }

    static void SetRecorded(uint32_t cn, uint32_t cine, uint32_t v) {
        SetAt<uint32_t>(&CP[cn].CineParams[cine], kApRecorded, v);
    }
    static uint32_t Recorded(uint32_t cn, uint32_t cine) {
        return GetAt<uint32_t>(&CP[cn].CineParams[cine], kApRecorded);
    }

    // The requests of the cameras, merged in the order they were sent, each
    // "NAME: line"; only the lines `keep` accepts.
    static std::vector<std::string> Transcript(const std::vector<Named>& cams, bool (*keep)(const std::string&)) {
        std::vector<std::pair<uint64_t, std::string>> all;
        for (const Named& n : cams)
            for (const qvcam::LoggedRequest& q : n.cam->RequestLog())
                if (keep(q.line)) all.emplace_back(q.number, std::string(n.name) + ": " + q.line);
        std::sort(all.begin(), all.end());
        std::vector<std::string> out;
        for (auto& [number, line] : all) out.push_back(line);
        return out;
    }
    static void Clear(const std::vector<Named>& cams) {
        for (const Named& n : cams) n.cam->ClearRequests();
    }

    uint32_t savedCallerVersion_ = 0;
    uint32_t savedBlockSize_ = 0;
    std::vector<std::unique_ptr<::Setup>> setups_;
    std::vector<std::unique_ptr<AcquiParams[]>> blocks_;
};

inline bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

}  // namespace rectest
