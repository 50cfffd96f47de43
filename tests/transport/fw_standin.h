// What the FireWire tests share about the driver library stand-in
// (libQv1394.so): the plugin path that makes the library load it, its calls
// looked up in a loaded copy, a camera description and the camera's memory
// pattern.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/module.h"
#include "platform/saved_env.h"
#include "qv1394_control.h"

namespace fwtest {

// QVCON_PLUGIN_PATH pointed at the stand-in's folder for one test by Set,
// and put back as it was (or removed) when the fixture goes.
class StandInPath {
public:
    void Set() const { setenv("QVCON_PLUGIN_PATH", QVCON_QV1394_DIR, 1); }

private:
    testenv::SavedEnv saved_{"QVCON_PLUGIN_PATH"};
};

// A call of the stand-in, looked up in the copy `m` (the one the library
// loaded, so that test and library share its state).
template <typename T>
T Sym(HMODULE m, const char* name) {
    return reinterpret_cast<T>(plat::GetProcAddress(m, name));
}

// A stand-in camera at S400 whose node number follows its serial index.
inline Qv1394Camera Camera(uint32_t camVer, uint32_t firmware, uint32_t index, uint32_t memoryMB, const char* name,
                           uint32_t width, uint32_t height, uint32_t ringImages, uint32_t previewBusyReads) {
    Qv1394Camera c{};
    c.camVer = camVer;
    c.firmware = firmware;
    c.serialIndex = index;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.fbmSizeMB = memoryMB;
    c.busSpeed = 4;
    c.nodeAddress = static_cast<uint16_t>(0xFFC0 | (index + 2));
    c.width = width;
    c.height = height;
    c.ringImages = ringImages;
    c.previewBusyReads = previewBusyReads;
    return c;
}

// The camera's memory byte at offset o (see qv1394_control.h).
inline uint8_t MemoryByte(const Qv1394Camera& c, uint64_t o) {
    const uint64_t size = uint64_t{c.width} * c.height;
    return static_cast<uint8_t>((o / size) * 7 + (o % size / c.width) * 3 + o % size % c.width);
}

inline std::vector<uint8_t> Memory(const Qv1394Camera& c, uint64_t offset, uint32_t length) {
    std::vector<uint8_t> v(length);
    for (uint32_t i = 0; i < length; ++i) v[i] = MemoryByte(c, offset + i);
    return v;
}

}  // namespace fwtest
