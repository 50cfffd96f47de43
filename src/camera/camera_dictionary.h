// The camera dictionary's value format: what the registry remembers of every
// network camera ever seen, one text value per IPv4 address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/status_codes.h"
#include "qvcon/pool.h"

// A value is read into at most this many bytes.
constexpr uint32_t kDictionaryValueMax = 1024;

// Value name of an address given in host byte order: "%08x" (c0a80001).
std::string DictionaryValueName(uint32_t hostOrderIp);
// The same for a record, whose address is in network byte order.
std::string DictionaryValueName(const CameraIDInfo& info);

// "%d,%d,%d,%d,%s,%s": serial, CFA, maximum cines, version, model, name.
std::string MakeDictionaryValue(const CameraIDInfo& info);

// Reads a value as "%d,%d,%d,%d,%[^,],%[^,]" from the first `size` bytes of
// `text` (need not be terminated): a comma in the model or name ends that
// field, an empty model ends the reading before the name. Fields not reached
// keep what `info` held; model and name are cut to their sizes. Returns the
// number of fields read (0..6).
int ParseDictionaryValue(const char* text, size_t size, CameraIDInfo* info);

// Reads the entry of `hostOrderIp` into `info` (address untouched) after
// clearing serial, CFA, maximum cines, version, model and name; the registry's
// code (2 when the camera is not in the dictionary).
ErrCode ReadDictionaryEntry(uint32_t hostOrderIp, CameraIDInfo* info);
