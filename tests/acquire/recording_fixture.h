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
// every access is logged as "r 0x44" or "w 0x2c=1"; an offset in `failing`
// fails every attempt.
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
    static int32_t Read(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwScript*>(ctx);
        const uint32_t off = Offset(block);
        if (s->failing.count(off)) return 1;
        s->log.push_back("r " + Hex(off));
        uint32_t v = s->words[off];
        if (auto it = s->sequence.find(off); it != s->sequence.end() && !it->second.empty()) {
            v = it->second.front();
            if (it->second.size() > 1) it->second.erase(it->second.begin());
        }
        for (int b = 0; b < 4; ++b) block[kFwBlockHeader + b] = static_cast<uint8_t>(v >> (24 - 8 * b));
        return 0;
    }
    static int32_t Write(void* ctx, uint32_t, uint8_t* block) {
        auto* s = static_cast<FwScript*>(ctx);
        const uint32_t off = Offset(block);
        if (s->failing.count(off)) return 1;
        const uint8_t* p = block + kFwBlockHeader;
        const uint32_t v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        s->words[off] = v;
        s->log.push_back("w " + Hex(off) + "=" + std::to_string(v));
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
    qvcam::Camera& StartCam(int host, uint32_t model, uint32_t serial = 21001) {
        qvcam::Config c;
        c.address = "127.0.0." + std::to_string(host);
        c.model = model;
        c.serial = serial;
        c.storedImages = 0;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << c.address;
        return *cams_.back();
    }

    // Blocks, a Setup and the capability words the recording calls read.
    void GiveBlocks(uint32_t cn, uint32_t camVer, uint32_t partitions, uint32_t kernsz = 64) {
        CameraRecord& r = CP[cn];
        r.CamVer = camVer;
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
        const FwBackend backend{FwScript::Read, FwScript::Write, FwScript::Pause, FwScript::Tick, &script};
        SetFwBackend(&backend);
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
