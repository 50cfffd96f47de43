#include "model.h"

#include "extensions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "wire.h"

namespace qvcam::detail {
namespace {

// Variables of every model: identity, network, clock, video output and the
// automatic actions after a recording.
constexpr VarRow kCommonRows[] = {
    {"info.xver", "12"},
    {"info.kernel", "3"},
    {"info.memsz", "8192"},
    {"info.kernsz", "128"},
    {"info.cfa", "3"},
    {"info.sensor", "51"},
    {"info.maxcines", "16"},
    {"info.cinemem", "8192"},
    {"info.model", "\"Quorvan\""},
    {"info.features", "\"\""},
    {"info.snstemp", "35"},
    {"info.camtemp", "31"},
    {"info.tepow", "40"},
    {"info.uptime", "3600"},
    {"info.startups", "12"},
    {"info.genlockstatus", "0"},
    {"info.vbatt", "12.1"},
    {"info.battstate", "0"},
    {"hw.mcode", "3"},
    {"hw.vmemh", "3300"},
    {"hw.vmeml", "0"},
    {"hw.vresh", "3300"},
    {"hw.vresds", "1200"},
    {"hw.vpix", "3300"},
    {"hw.vpixl", "0"},
    {"hw.dcblack", "64"},
    {"hw.bbias", "100"},
    {"hw.tbias", "100"},
    {"hw.brbias", "100"},
    {"hw.trbias", "100"},
    {"hw.smppw", "10"},
    {"hw.prepw", "10"},
    {"hw.presmpd", "10"},
    {"info.imgformats", "\"8 8R 16 16R P10 P12L\""},
    {"eth.xip", "\"\""},
    {"eth.xnetmask", "\"\""},
    {"eth.xbroadcast", "\"\""},
    {"cf.able", "0"},
    {"info.videosystems", "\"0 1\""},
    {"cf.error", "0"},
    {"eth.ip", "\"127.0.0.2\""},
    {"eth.netmask", "\"255.0.0.0\""},
    {"eth.broadcast", "\"127.255.255.255\""},
    {"eth.gateway", "\"0.0.0.0\""},
    {"irig.flags", "\"\""},
    {"irig.yearbegin", "0"},
    {"cam.timezone", "0"},
    {"cam.tsformat", "0"},
    {"cam.trigpol", "0"},
    {"cam.trigfilt", "0"},
    {"cam.trigdelay", "0"},
    {"cam.memgateen", "0"},
    {"cam.startonacq", "0"},
    {"cam.modirig", "0"},
    {"cam.rtoen", "0"},
    {"cam.syncimg", "0"},
    {"cam.frdelay", "0"},
    {"cam.membpp", "12"},
    {"cam.mode", "0"},
    {"video.system", "0"},
    {"video.detail", "0"},
    {"video.color", "1"},
    {"video.opaque_bg", "0"},
    {"video.left_margin", "0"},
    {"video.top_margin", "0"},
    {"video.bottom_margin", "0"},
    {"video.image_x", "0"},
    {"video.image_y", "0"},
    {"video.bg_color", "0"},
    {"video.wtr_color", "ff00"},
    {"video.trg_color", "ff0000"},
    {"video.cst_color", "ffffff"},
    {"video.pre_color", "ffff00"},
    {"video.id_color", "ffffff"},
    {"video.acq_color", "ff"},
    {"video.stat_color", "ffffff"},
    {"video.osd_ut", "0"},
    {"video.output", "0"},
    {"video.genlock", "0"},
    {"video.uzoom", "0"},
    {"video.pax", "0"},
    {"video.pay", "0"},
    {"video.paox", "0"},
    {"video.paoy", "0"},
    {"video.osddis", "0"},
    {"video.play.live", "1"},
    {"video.play.mag", "0"},
    {"video.play.cine", "0"},
    {"video.play.speed", "1"},
    {"video.play.step", "1"},
    {"video.adj.tone", "\"\""},
    {"video.adj.red", "1024"},
    {"video.adj.green", "1024"},
    {"video.adj.blue", "1024"},
    {"video.adj.gain", "1024"},
    {"auto.flashsave", "0"},
    {"auto.filesave", "0"},
    {"auto.format", "0"},
    {"auto.videoplay", "0"},
    {"auto.acqrestart", "0"},
    {"auto.loops", "0"},
    {"auto.firstframe", "0"},
    {"auto.lastframe", "0"},
    {"auto.file", "\"\""},
    {"auto.bref", "0"},
    {"auto.progress", "0"},
    {"auto.trigger.threshold", "0"},
    {"auto.trigger.area", "0"},
    {"auto.trigger.speed", "0"},
    {"auto.trigger.mode", "0"},
    {"auto.trigger.x", "0"},
    {"auto.trigger.y", "0"},
    {"auto.trigger.w", "0"},
    {"auto.trigger.h", "0"},
    {"mag.state", "0"},
    {"mag.runstop", "0"},
    {"mag.version", "0"},
    {"meta.comment", "\"\""},
    {"meta.fstop", "4.0"},
    {"meta.lens", "\"Zoom 24-70 f2.8-22\""},
    {"lens.id", "7"},
    {"lens.product", "QvShutter"},
    {"lens.sn", "1234"},
    {"lens.rev", "B"},
    {"lens.board", "QSB2"},
    {"lens.sw", "2.5"},
};

// Cameras of the Qv16 generation keep their settings under "cam." and
// "info." and report their presets and image formats.
constexpr VarRow kQv16Rows[] = {
    {"info.fver", "700"},
    {"cf.size", "0"},
    {"cf.free", "0"},
    {"info.baseei", "1000"},
    {"info.expdead", "460"},
    {"info.minexp", "1"},
    {"info.modes", "\"Standard Binned NA\""},
    {"cam.tsetsns", "30"},
    {"cam.tsetcam", "35"},
    {"cam.dark", "0"},
    {"cam.longready", "0"},
    {"cam.aux1mode", "0"},
    {"cam.aux2mode", "0"},
    {"cam.aux3mode", "0"},
    {"cam.tcmode", "0"},
    {"cam.aexpnolock", "0"},
    {"hw.colorcal", "\"\""},
    {"video.vfmode", "0"},
    {"preset.ei1", "\"ei1.25 0.082 0.100 0.344 0.400 0.702 0.800\""},
    {"preset.ei2", "\"ei1.6 0.068 0.100 0.299 0.400 0.460 0.600 0.622 0.800\""},
    {"preset.ei3", "\"ei2.0 0.056 0.100 0.120 0.200 0.258 0.400 0.403 0.600 0.476 0.700\""},
};

// Older Ethernet models keep their settings under "hw.", store more than
// one memory depth and have a separate flash memory.
constexpr VarRow kOlderRows[] = {
    {"info.flashsz", "0"},
    {"info.membpp", "12"},
    {"info.framround", "64"},
    {"info.maxheads", "0"},
    {"hw.expdead", "20"},
    {"hw.minexp", "2"},
    {"hw.tsetsns", "30"},
    {"hw.tsetcam", "35"},
    {"hw.dark", "0"},
    {"hw.longready", "0"},
    {"hw.igain", "1024"},
    {"cam.irigouten", "0"},
    {"hw.j4cserial", "0"},
    {"hw.j4cver", "9"},
    {"hw.j4pos", "0"},
    {"hw.j4slices", "0"},
    {"cf.sizeK", "0"},
    {"cf.freeK", "0"},
};

// The current Qv16 model: a 1280 x 800 sensor read in 32 x 16 blocks.
constexpr VarRow kModel16001Rows[] = {
    {"info.model", "\"Quorvan 16001\""},
    {"info.kernsz", "128"},
    {"info.xmax", "1280"},
    {"info.ymax", "800"},
    {"info.xinc", "128"},
    {"info.yinc", "16"},
    {"info.xblock", "32"},
    {"info.yblock", "16"},
    {"info.pixps", "23809"},
    {"info.rotps", "280000"},
    {"info.fotps", "440000"},
    {"info.minfrate", "100"},
    {"info.maxrate", "10000000"},
    {"info.mdepths", "0x1000"},
    {"info.expdead", "460"},
    {"info.features", "\"aexp edr ramp modes genlock ports 2\""},
    {"info.port1", "\"iodhv 0 trigger\""},
    {"info.port2", "\"io 1 strobe ready\""},
};

// An older Ethernet model: an 800 x 600 sensor, 12-bit memory.
constexpr VarRow kModel7Rows[] = {
    {"info.model", "\"Quorvan 7\""},
    {"info.kernsz", "64"},
    {"info.xmax", "800"},
    {"info.ymax", "600"},
    {"info.xinc", "16"},
    {"info.yinc", "8"},
    {"info.xblock", "8"},
    {"info.yblock", "8"},
    {"info.pixps", "25000"},
    {"info.rotps", "200000"},
    {"info.fotps", "5000000"},
    {"info.minfrate", "10"},
    {"info.maxrate", "10000000"},
    {"info.mdepths", "0x1000"},
    {"info.membpp", "12"},
    {"info.framround", "64"},
    {"info.features", "\"\""},
};

// The settings of one cine, under its key ("defc", "c0", "c1", ...). The
// "%W x %H" of "res" is the sensor size.
constexpr VarRow kCineRows[] = {
    {"rate", "1000.000000"},
    {"exp", "990000"},
    {"edrexp", "0"},
    {"frdelay", "0"},
    {"ptframes", "100"},
    {"decimation", "1"},
    {"shoff", "0"},
    {"cam.syncimg", "0"},
    {"cam.membpp", "12"},
    {"meta.name", "\"\""},
    {"meta.comment", "\"\""},
};

// Older models carry the auto-exposure group in each cine.
constexpr VarRow kOlderCineRows[] = {
    {"autoexp.enable", "0"},
    {"autoexp.lockmode", "0"},
    {"autoexp.axlevel", "38"},
    {"autoexp.x", "0"},
    {"autoexp.y", "0"},
    {"autoexp.w", "0"},
    {"autoexp.h", "0"},
    {"autoexp.head", "0"},
    {"profile.atrig", "0"},
};

struct ModelTable {
    uint32_t model;
    std::span<const VarRow> rows;
};

constexpr ModelTable kModels[] = {
    {16001, kModel16001Rows},
    {7, kModel7Rows},
};

constexpr uint32_t kModelNumbers[] = {16001, 7};

// The Qv16 generation as the catalogue lists it.
constexpr uint32_t kQv16Models[] = {2001,  2011,  2201,  2301,  2501,  3001,  4001,  7001,  7002,  7003,
                                    7004,  7011,  7012,  7013,  7014,  7301,  7302,  7311,  7312,  7501,
                                    7502,  8001,  8002,  8011,  8012,  8013,  8021,  8031,  8032,  12001,
                                    12002, 13001, 16001, 16002, 16003, 25001, 30001, 40001, 100002};

void Apply(std::map<std::string, std::string>& vars, std::span<const VarRow> rows, const std::string& prefix = {}) {
    for (const VarRow& row : rows) vars[prefix + row.name] = row.value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::span<const uint32_t> ModelsWithTables() { return kModelNumbers; }

bool IsQv16Model(uint32_t model) {
    return std::find(std::begin(kQv16Models), std::end(kQv16Models), model) != std::end(kQv16Models);
}

Model::Model(const Config& config) : version_(config.model) {
    Apply(vars_, kCommonRows);
    Apply(vars_, Qv16() ? std::span<const VarRow>(kQv16Rows) : std::span<const VarRow>(kOlderRows));
    for (const ModelTable& table : kModels)
        if (table.model == config.model) Apply(vars_, table.rows);
    ApplyStockVars(config.model, vars_);
    vars_["info.hwver"] = std::to_string(config.model);
    vars_["info.swver"] = std::to_string(config.firmware);
    vars_["info.serial"] = std::to_string(config.serial);
    vars_["info.name"] = Quoted(config.name);
    vars_["info.snsserial"] = std::to_string(config.serial);
    vars_["irig.sec"] = std::to_string(static_cast<long long>(std::time(nullptr)));

    FillCine("defc", false);
    vars_["defc.frcount"] = "1000";
    for (uint32_t c = 0; c <= MaxCines(); ++c) FillCine("c" + std::to_string(c), false);
    for (uint32_t c = 0; c < kFlashCines; ++c) FillCine("fc" + std::to_string(c), true);
    if (config.storedImages > 0) {
        const std::string n = std::to_string(config.storedImages);
        vars_["c1.state"] = "{STR TRG }";
        vars_["c1.frcount"] = n;
        vars_["c1.firstfr"] = std::to_string(100 - static_cast<int64_t>(config.storedImages));
        vars_["c1.lastfr"] = "99";
    }
}

uint32_t Model::MaxCines() const {
    auto it = vars_.find("info.maxcines");
    long v = it == vars_.end() ? 16 : std::strtol(it->second.c_str(), nullptr, 10);
    return static_cast<uint32_t>(std::clamp(v, 1L, 512L));
}

void Model::FillCine(const std::string& key, bool stored) {
    const std::string p = key + ".";
    Apply(vars_, kCineRows, p);
    if (!Qv16()) Apply(vars_, kOlderCineRows, p);
    vars_[p + "res"] = std::to_string(Int("info.xmax", 1280)) + " x " + std::to_string(Int("info.ymax", 800));
    vars_[p + "frcount"] = stored ? "1000" : "0";
    vars_[p + "trigtime.secs"] = "0";
    vars_[p + "trigtime.frac"] = "0";
    if (key != "defc") {
        vars_[p + "state"] = "{ }";
        vars_[p + "len"] = "10000";
    }
    if (!Qv16()) vars_[p + "autoexp.w"] = std::to_string(Int("info.xmax", 1280));
    if (!Qv16()) vars_[p + "autoexp.h"] = std::to_string(Int("info.ymax", 800));
    ApplyCineVars(version_, p, vars_);
}

std::string Model::Resolve(const std::string& name) const {
    if (!StartsWith(name, "c-1.")) return name;
    uint32_t active = 0;
    for (uint32_t c = 1; c <= partitions_; ++c) {
        auto it = vars_.find("c" + std::to_string(c) + ".state");
        if (it != vars_.end() && it->second.find("ACT") != std::string::npos) active = c;
    }
    return "c" + std::to_string(active) + name.substr(3);
}

std::optional<std::string> Model::Get(const std::string& name) const {
    auto it = vars_.find(Resolve(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

namespace {

// The variables an "img" transfer's bytes are made from: a cine's size and
// its memory bit depth.
bool ShapesImages(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string last = dot == std::string::npos ? name : name.substr(dot + 1);
    return last == "res" || last == "membpp";
}

}  // namespace

void Model::Set(const std::string& name, const std::string& valueText) {
    const std::string key = Resolve(name);
    if (ShapesImages(key)) ++imageChanges_;
    vars_[key] = valueText;
}

void Model::Remove(const std::string& name) {
    const std::string key = Resolve(name);
    if (ShapesImages(key)) ++imageChanges_;
    vars_.erase(key);
}

std::map<std::string, std::string> Model::Group(const std::string& prefix) const {
    std::map<std::string, std::string> out;
    const std::string start = Resolve(prefix + ".");
    for (auto it = vars_.lower_bound(start); it != vars_.end(); ++it) {
        if (it->first.compare(0, start.size(), start) != 0) break;
        out.emplace(it->first.substr(start.size()), it->second);
    }
    return out;
}

int64_t Model::Int(const std::string& name, int64_t fallback) const {
    auto v = Get(name);
    if (!v) return fallback;
    return std::strtoll(v->c_str(), nullptr, 10);
}

bool Model::Partition(uint32_t count) {
    if (count == 0 || count >= MaxCines()) return false;
    ++imageChanges_;
    partitions_ = count;
    for (uint32_t c = 1; c <= MaxCines(); ++c) {
        const std::string p = "c" + std::to_string(c) + ".";
        for (auto it = vars_.lower_bound(p); it != vars_.end() && StartsWith(it->first, p);) it = vars_.erase(it);
        FillCine("c" + std::to_string(c), false);
        for (const VarRow& row : kCineRows) vars_[p + row.name] = vars_["c0." + std::string(row.name)];
        vars_[p + "res"] = vars_["c0.res"];
    }
    vars_["c1.state"] = "{ACT }";
    return true;
}

bool Model::DeleteCine(uint32_t cine) {
    if (cine == 0 || cine > partitions_) return false;
    ++imageChanges_;
    const std::string p = "c" + std::to_string(cine) + ".";
    vars_[p + "state"] = "{ }";
    vars_[p + "frcount"] = "0";
    vars_.erase(p + "firstfr");
    vars_.erase(p + "lastfr");
    return true;
}

bool Model::Stored(int cine) const {
    if (cine < 1 || static_cast<uint32_t>(cine) > partitions_) return false;
    auto v = Get("c" + std::to_string(cine) + ".state");
    return v && v->find("STR") != std::string::npos;
}

std::string Model::CineStates() const {
    std::string out;
    for (uint32_t c = 0; c <= partitions_; ++c) {
        auto v = Get("c" + std::to_string(c) + ".state");
        if (!out.empty()) out += ", ";
        out += "c" + std::to_string(c) + " : " + v.value_or("{ }");
    }
    if (partitions_ + 1 < MaxCines()) out += ", c" + std::to_string(partitions_ + 1) + " : {INV }";
    return out;
}

bool Model::CineRes(int cine, uint32_t* width, uint32_t* height) const {
    const std::string key = cine == -2 ? "defc" : "c" + std::to_string(cine);
    auto v = Get(key + ".res");
    unsigned w = 0, h = 0;
    if (!v || std::sscanf(v->c_str(), "%u x %u", &w, &h) != 2) {
        if (!v || std::sscanf(v->c_str(), "%ux%u", &w, &h) != 2) return false;
    }
    *width = w;
    *height = h;
    return w > 0 && h > 0;
}

bool Model::FlashWrite(uint32_t address, const std::string& bytes) {
    const uint64_t end = static_cast<uint64_t>(address) + bytes.size();
    if (end > kFlashBytes) return false;
    if (flash_.size() < end) flash_.resize(end, 0xFF);
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + address);
    return true;
}

std::optional<std::string> Model::FlashRead(uint32_t address, uint32_t length) const {
    const uint64_t end = static_cast<uint64_t>(address) + length;
    if (end > kFlashBytes) return std::nullopt;
    std::string out(length, '\xFF');
    for (uint64_t a = address; a < end && a < flash_.size(); ++a) out[a - address] = static_cast<char>(flash_[a]);
    return out;
}

}  // namespace qvcam::detail
