// Non-volatile storage of the emulated camera, in the three forms a camera
// can have:
//   internal flash  "fstat" (the six status keys), "ferase", "fsave {cine:C,
//                   firstframe:F, lastframe:L[, format:X]}"; a saved cine
//                   becomes flash cine "fc%d." (0 the first)
//   magazine        the same saves, counted by "mag.takes", "mag.used" and
//                   "mag.progress" ("mag.size" and "mag.state" as set)
//   file system     on model 7001 only (kFileSystemModel): "cfsave {...}"
//                   makes a cine file, "cfls" lists the files, "cfread
//                   {filename: \"N\", offset:O, count:C}" answers "Ok! {count
//                   : n}" and sends n bytes on the data socket, "cfrm
//                   {filename: \"N\"}" removes one; "cf.used" the bytes held
//                   ("cfformat" and "cf.progress" belong to the maintenance
//                   feature)
// The work of a save or erase counts down on each read of its progress
// ("mag.progress", the "in_progress" of "fstat"). Knobs a test sets as
// variables (a real camera has none of them):
//   "emu.nvm.work"   work left right after a save or erase (0: done at once)
//   "emu.nvm.step"   what each progress read takes off (0: all of it)
//   "emu.nvm.stuck"  1: the work left never falls
//   "emu.nvm.fail"   1: progress reads 4294967295, the failure mark
//   "emu.cf.chunk"   the largest chunk one "cfread" answers (0: all asked)
// Byte o of every cine file is FileByte(o) = (o * 7 + (o >> 8)) & 0xFF.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "extensions.h"
#include "images.h"
#include "storage.h"
#include "wire.h"

namespace qvcam::detail {
namespace {

constexpr uint32_t kFileSystemModel = 7001;
constexpr uint64_t kSavedImageBytes = 1024;      // what one saved image takes of the storage
constexpr uint64_t kFileHeaderBytes = 4096;      // a cine file's header before its images
constexpr int64_t kFirstFileTime = 1767225600;   // 2026-01-01 00:00:00 UTC, the first file's date
constexpr int64_t kFileTimeStep = 60;            // each later file a minute younger

struct SavedCine {
    int64_t images = 0;
};

struct CameraFile {
    std::string name;
    uint64_t size = 0;
    int64_t time = 0;
};

struct Storage {
    std::vector<SavedCine> flash;    // internal flash or magazine, fc0, fc1, ...
    std::vector<CameraFile> files;   // the file system
    uint32_t filesMade = 0;
    uint64_t workLeft = 0;
};

Reply Text(std::string text) {
    Reply r;
    r.text = std::move(text) + std::string(kCrLf);
    return r;
}

uint8_t FileByte(uint64_t offset) { return static_cast<uint8_t>(offset * 7 + (offset >> 8)); }

// A file's bytes drawn as one row of 8-bit pixels from the chunk's offset.
class FileChunk : public ImageScene {
public:
    explicit FileChunk(uint64_t offset) : offset_(offset) {}
    uint32_t Value(int32_t, uint32_t, uint32_t col) const override { return FileByte(offset_ + col); }

private:
    uint64_t offset_;
};

uint64_t UsedBytes(const Storage& st) {
    uint64_t used = 0;
    for (const SavedCine& c : st.flash) used += static_cast<uint64_t>(c.images) * kSavedImageBytes;
    return used;
}

uint64_t FileBytes(const Storage& st) {
    uint64_t used = 0;
    for (const CameraFile& f : st.files) used += f.size;
    return used;
}

void StartWork(CameraState& s) {
    s.Ext<Storage>().workLeft = static_cast<uint64_t>(std::max<int64_t>(0, s.model.Int("emu.nvm.work", 0)));
}

// The work left as one progress read sees it; the read moves the work on.
uint64_t ReadWork(CameraState& s) {
    if (s.model.Int("emu.nvm.fail", 0) != 0) return 0xFFFFFFFFu;
    Storage& st = s.Ext<Storage>();
    const uint64_t value = st.workLeft;
    if (s.model.Int("emu.nvm.stuck", 0) == 0) {
        const int64_t step = s.model.Int("emu.nvm.step", 0);
        st.workLeft -= step <= 0 ? st.workLeft : std::min<uint64_t>(st.workLeft, static_cast<uint64_t>(step));
    }
    return value;
}

std::string FlashKey(size_t index) { return "fc" + std::to_string(index) + "."; }

// The images of a stored RAM cine from first to last, or none.
bool SaveRange(CameraState& s, const std::vector<std::string>& tokens, int64_t* cine, int64_t* first, int64_t* last) {
    auto c = IntAfter(tokens, "cine");
    auto f = IntAfter(tokens, "firstframe");
    auto l = IntAfter(tokens, "lastframe");
    if (!c || !f || !l || *c < 1 || *c > s.model.Partitions() || !s.model.Stored(static_cast<int>(*c))) return false;
    const std::string key = "c" + std::to_string(*c) + ".";
    if (*f > *l || *f < s.model.Int(key + "firstfr", 0) || *l > s.model.Int(key + "lastfr", -1)) return false;
    *cine = *c;
    *first = *f;
    *last = *l;
    return true;
}

// "fsave {cine:C, firstframe:F, lastframe:L[, format:X]}": the images go
// into the next flash cine, which takes the RAM cine's settings.
Reply FlashSave(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    int64_t cine = 0, first = 0, last = 0;
    if (!SaveRange(s, tokens, &cine, &first, &last)) return Text("ERR: range");
    Storage& st = s.Ext<Storage>();
    const std::string to = FlashKey(st.flash.size());
    for (const auto& [name, value] : s.model.Group("c" + std::to_string(cine))) s.model.Set(to + name, value);
    s.model.Set(to + "firstfr", std::to_string(first));
    s.model.Set(to + "lastfr", std::to_string(last));
    s.model.Set(to + "frcount", std::to_string(last - first + 1));
    s.model.Set(to + "saveformat", TokenAfter(tokens, "format").value_or(""));
    st.flash.push_back({last - first + 1});
    StartWork(s);
    return Text("Ok!");
}

Reply FlashErase(CameraState& s, Session&, std::string_view) {
    s.Ext<Storage>().flash.clear();
    StartWork(s);
    return Text("Ok!");
}

// "fstat": the internal flash's status keys.
Reply FlashStat(CameraState& s, Session&, std::string_view) {
    Storage& st = s.Ext<Storage>();
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(0, s.model.Int("info.flashsz", 0))) * 1024;
    const uint64_t used = std::min(size, UsedBytes(st));
    const uint64_t work = ReadWork(s);
    char text[256];
    std::snprintf(text, sizeof text,
                  "{ inst_mem : %llu, free_mem : %llu, block_size : 65536, bad_blocks : 0, num_cines : %zu, "
                  "in_progress : %llu }",
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(size - used), st.flash.size(),
                  static_cast<unsigned long long>(work));
    return Text(text);
}

// "cfsave {cine:C, firstframe:F, lastframe:L}": a cine file of those images.
Reply FileSave(CameraState& s, Session&, std::string_view args) {
    if (s.model.Version() != kFileSystemModel) return Text("ERR: unknown command");
    int64_t cine = 0, first = 0, last = 0;
    if (!SaveRange(s, Tokens(args), &cine, &first, &last)) return Text("ERR: range");
    Storage& st = s.Ext<Storage>();
    CameraFile f;
    char name[64];
    std::snprintf(name, sizeof name, "QvEmu_%04u.cine", ++st.filesMade);
    f.name = name;
    f.size = kFileHeaderBytes + static_cast<uint64_t>(last - first + 1) * kSavedImageBytes;
    f.time = kFirstFileTime + kFileTimeStep * (st.filesMade - 1);
    st.files.push_back(f);
    return Text("Ok!");
}

std::string DateText(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// "cfls": {"name", size, "date"} per file, separated by "," CR LF.
Reply FileList(CameraState& s, Session&, std::string_view) {
    if (s.model.Version() != kFileSystemModel) return Text("ERR: unknown command");
    const Storage& st = s.Ext<Storage>();
    if (st.files.empty()) return Text("{}");
    std::string text;
    for (size_t i = 0; i < st.files.size(); ++i) {
        const CameraFile& f = st.files[i];
        if (i) text += ",\r\n";
        text += "{\"" + f.name + "\", " + std::to_string(f.size) + ", \"" + DateText(f.time) + "\"}";
    }
    return Text(text);
}

// The quoted name after "filename:".
std::optional<std::string> FileName(std::string_view args) {
    const size_t key = args.find("filename:");
    if (key == std::string_view::npos) return std::nullopt;
    const size_t open = args.find('"', key);
    const size_t close = open == std::string_view::npos ? open : args.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(args.substr(open + 1, close - open - 1));
}

CameraFile* FindFile(Storage& st, const std::string& name) {
    for (CameraFile& f : st.files)
        if (f.name == name) return &f;
    return nullptr;
}

Reply FileRead(CameraState& s, Session&, std::string_view args) {
    if (s.model.Version() != kFileSystemModel) return Text("ERR: unknown command");
    auto name = FileName(args);
    if (!name) return Text("ERR: syntax");
    const auto tokens = Tokens(args.substr(args.find('"', args.find('"') + 1) + 1));
    auto offset = IntAfter(tokens, "offset");
    auto count = IntAfter(tokens, "count");
    CameraFile* f = FindFile(s.Ext<Storage>(), *name);
    if (!f) return Text("ERR: no file");
    if (!offset || !count || *offset < 0 || *count < 1 || static_cast<uint64_t>(*offset) >= f->size)
        return Text("ERR: range");
    int64_t n = std::min<int64_t>(*count, static_cast<int64_t>(f->size - static_cast<uint64_t>(*offset)));
    if (const int64_t chunk = s.model.Int("emu.cf.chunk", 0); chunk > 0) n = std::min(n, chunk);
    Reply r = Text("Ok! {count : " + std::to_string(n) + "}");
    ImageSpec spec;
    spec.width = static_cast<uint32_t>(n);
    spec.height = 1;
    spec.count = 1;
    spec.format = PixelFormat::Eight;
    spec.scene = std::make_shared<FileChunk>(static_cast<uint64_t>(*offset));
    spec.modelChanges = s.model.ImageChanges();
    r.image = spec;
    return r;
}

Reply FileRemove(CameraState& s, Session&, std::string_view args) {
    if (s.model.Version() != kFileSystemModel) return Text("ERR: unknown command");
    auto name = FileName(args);
    if (!name) return Text("ERR: syntax");
    Storage& st = s.Ext<Storage>();
    const auto it = std::find_if(st.files.begin(), st.files.end(),
                                 [&](const CameraFile& f) { return f.name == *name; });
    if (it == st.files.end()) return Text("ERR: no file");
    st.files.erase(it);
    return Text("Ok!");
}

void SetNumber(CameraState& s, const char* name, uint64_t v) { s.model.Set(name, std::to_string(v)); }
void ReadMagProgress(CameraState& s) { SetNumber(s, "mag.progress", ReadWork(s)); }
void ReadMagTakes(CameraState& s) { SetNumber(s, "mag.takes", s.Ext<Storage>().flash.size()); }
void ReadMagUsed(CameraState& s) { SetNumber(s, "mag.used", UsedBytes(s.Ext<Storage>())); }
void ReadFilesUsed(CameraState& s) { SetNumber(s, "cf.used", FileBytes(s.Ext<Storage>())); }

bool FileSystemModel(uint32_t model) { return model == kFileSystemModel; }

constexpr CommandRow kCommands[] = {
    {"fstat", FlashStat}, {"ferase", FlashErase}, {"fsave", FlashSave}, {"cfsave", FileSave},
    {"cfls", FileList},   {"cfread", FileRead},   {"cfrm", FileRemove},
};
constexpr ReadHookRow kReadHooks[] = {
    {"mag.progress", ReadMagProgress},
    {"mag.takes", ReadMagTakes},
    {"mag.used", ReadMagUsed},
    {"cf.used", ReadFilesUsed},
};
// Every camera answers for a magazine, empty unless a test gives it one.
constexpr VarRow kMagazineVars[] = {
    {"mag.size", "0"},
    {"mag.used", "0"},
    {"mag.takes", "0"},
    {"mag.progress", "0"},
};
// The file-system model holds a 64 GiB card.
constexpr VarRow kFileSystemVars[] = {
    {"cf.size", "68719476736"},
    {"cf.used", "0"},
};

const bool kRegistered = (AddCommands(kCommands), AddReadHooks(kReadHooks), AddStockVars(nullptr, kMagazineVars),
                          AddStockVars(FileSystemModel, kFileSystemVars), true);

}   // namespace

Reply FlashCineImage(CameraState& s, const std::vector<std::string>& tokens) {
    auto cine = IntAfter(tokens, "cine");
    auto start = IntAfter(tokens, "start");
    auto cnt = IntAfter(tokens, "cnt");
    if (!cine || !start || !cnt) return Text("ERR: syntax");
    if (*cine < 0 || static_cast<uint64_t>(*cine) >= s.Ext<Storage>().flash.size()) return Text("ERR: no flash cine");
    const std::string key = FlashKey(static_cast<size_t>(*cine));
    if (*cnt < 1 || *start < s.model.Int(key + "firstfr", 0) || *start + *cnt - 1 > s.model.Int(key + "lastfr", -1))
        return Text("ERR: range");
    // The flash cine keeps the size it was saved with.
    ImageSpec spec;
    unsigned w = 0, h = 0;
    const std::string res = s.model.Get(key + "res").value_or("");
    if (std::sscanf(res.c_str(), "%u x %u", &w, &h) != 2 || w == 0 || h == 0) return Text("ERR: no flash cine");
    spec.width = w;
    spec.height = h;
    spec.firstImage = static_cast<int32_t>(*start);
    spec.count = static_cast<uint32_t>(*cnt);
    spec.format = PixelFormat::P10;
    spec.cine = static_cast<int32_t>(1000 + *cine);
    spec.modelChanges = s.model.ImageChanges();
    char text[160];
    std::snprintf(text, sizeof text, "OK! {fcine : %lld, res : %ux%u, fmt : 266}", *cine, spec.width, spec.height);
    Reply r = Text(text);
    r.image = spec;
    return r;
}

}   // namespace qvcam::detail
