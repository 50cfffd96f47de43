#include "commands.h"

#include "extensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "storage.h"
#include "wire.h"

namespace qvcam::detail {
namespace {

constexpr uint64_t kMaxTransferBytes = 1ull << 30;   // one "img" request
constexpr uint32_t kMaxFlashChunk = 8192;           // one "wrset" or "rdset"

Reply Bytes(std::string bytes) {
    Reply r;
    r.text = std::move(bytes);
    return r;
}

Reply Text(std::string text) { return Bytes(std::move(text) + std::string(kCrLf)); }

Reply UnknownName() { return Text("ERR: name"); }
Reply Ok() { return Text("Ok!"); }

// The key a reply names a variable or group by.
std::string ReplyKey(const CameraState& s, const std::string& name) {
    if (s.fullNameReplies) return name;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// "get name" (one variable), "get group" and "get group.*" (a nested group).
Reply Get(CameraState& s, Session&, std::string_view args) {
    std::string name(Trim(args));
    if (name.empty()) return UnknownName();
    const bool wildcard = name.size() > 2 && name.compare(name.size() - 2, 2, ".*") == 0;
    if (wildcard) name.resize(name.size() - 2);
    if (!wildcard) RunReadHook(s, name);
    if (!wildcard)
        if (auto value = s.model.Get(name)) return Bytes(VarReply(ReplyKey(s, name), *value));
    auto group = s.model.Group(name);
    if (group.empty()) return UnknownName();
    return Bytes(VarReply(ReplyKey(s, name), NestGroup(group)));
}

// A "res" value arrives as "1280x800" or "1280 x 800"; it is kept in the
// form the camera reports.
std::string NormalizeValue(const std::string& name, const std::string& value) {
    if (name.size() < 3 || name.compare(name.size() - 3, 3, "res") != 0) return value;
    unsigned w = 0, h = 0;
    if (std::sscanf(value.c_str(), "%u x %u", &w, &h) == 2 || std::sscanf(value.c_str(), "%ux%u", &w, &h) == 2)
        return std::to_string(w) + " x " + std::to_string(h);
    return value;
}

// "set name:value", "set name value", "set *:{group:{key:value,...}}" and
// "set name {key:value,...}" (name.key := value for each key).
Reply Set(CameraState& s, Session&, std::string_view args) {
    args = Trim(args);
    const size_t sep = args.find_first_of(": ");
    if (sep == 0 || sep == std::string_view::npos) return Text("ERR: syntax");
    const std::string name(Trim(args.substr(0, sep)));
    std::string_view value = args.substr(sep + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == ':')) value.remove_prefix(1);
    value = Trim(value);
    if (name == "*" || (!value.empty() && value.front() == '{' && value.find(':') != std::string_view::npos)) {
        std::vector<std::pair<std::string, std::string>> items;
        const std::string nested = name == "*" ? std::string(value) : "{" + name + ":" + std::string(value) + "}";
        // A braced value without keys (a cine state "{ ACT DEF }") is kept as it is.
        if (!FlattenNested(nested, &items) && name == "*") return Text("ERR: syntax");
        if (items.empty() && name != "*") items.emplace_back(name, std::string(value));
        for (auto& [n, v] : items) s.model.Set(RewriteSetName(n), NormalizeValue(n, v));
    } else {
        s.model.Set(name, NormalizeValue(name, std::string(value)));
    }
    Reply r = Ok();
    r.changesParams = true;
    return r;
}

std::optional<uint16_t> PortOf(std::string_view args) {
    auto port = IntAfter(Tokens(args), "port");
    if (!port || *port <= 0 || *port > 65535) return std::nullopt;
    return static_cast<uint16_t>(*port);
}

// "startdata {port: N}": the camera connects to the library's port N.
Reply StartData(CameraState&, Session&, std::string_view args) {
    auto port = PortOf(args);
    if (!port) return Text("ERR: syntax");
    Reply r = Ok();
    r.data = Reply::Data::ConnectBack;
    r.dataPort = *port;
    return r;
}

// "attach {port: N}": the data connection the library opened from its port
// N to the attach port becomes this connection's data socket.
Reply Attach(CameraState&, Session&, std::string_view args) {
    auto port = PortOf(args);
    if (!port) return Text("ERR: syntax");
    Reply r = Ok();
    r.data = Reply::Data::Attach;
    r.dataPort = *port;
    return r;
}

// "img {cine:%d, start:%d, cnt:%d, fmt:F[, head:%d]}": "OK!" with the cine,
// the size and the pixel format, then the pixels on the data socket.
Reply Image(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    auto cine = IntAfter(tokens, "cine");
    auto start = IntAfter(tokens, "start");
    auto cnt = IntAfter(tokens, "cnt");
    auto fmt = TokenAfter(tokens, "fmt");
    if (!cine || !start || !cnt || (!fmt && !TokenAfter(tokens, "from"))) return Text("ERR: syntax");
    if (!fmt || *fmt == "flash" || TokenAfter(tokens, "from")) return FlashCineImage(s, tokens);
    if (*cnt < 1 || *cnt > 100000 || *start < INT32_MIN || *start > INT32_MAX) return Text("ERR: range");

    // The cine actually addressed: -1 is the one being recorded, else the preview.
    int n = *cine < INT32_MIN || *cine > INT32_MAX ? -3 : static_cast<int>(*cine);
    if (n == -1) {
        n = 0;
        for (uint32_t c = 1; c <= s.model.Partitions(); ++c)
            if (s.model.Get("c" + std::to_string(c) + ".state").value_or("").find("ACT") != std::string::npos)
                n = static_cast<int>(c);
    }
    if (n < 0 || static_cast<uint32_t>(n) > s.model.Partitions()) return Text("ERR: no cine");
    if (n >= 1) {
        if (!s.model.Stored(n)) return Text("ERR: cine not stored");
        const std::string key = "c" + std::to_string(n) + ".";
        const int64_t first = s.model.Int(key + "firstfr", 0);
        const int64_t last = s.model.Int(key + "lastfr", -1);
        if (*start < first || *start + *cnt - 1 > last) return Text("ERR: range");
    }

    ImageSpec spec;
    if (!s.model.CineRes(n, &spec.width, &spec.height)) return Text("ERR: no cine");
    spec.firstImage = static_cast<int32_t>(*start);
    spec.count = static_cast<uint32_t>(*cnt);
    spec.cine = n;
    spec.modelChanges = s.model.ImageChanges();
    std::string f = *fmt;
    if (!f.empty() && (f.back() == 'R' || f.back() == 'r') && f != "P12L") {   // raw mark
        f.pop_back();
        spec.raw = true;
    }
    int pixFmt = 8;
    if (f == "8") {
        spec.format = PixelFormat::Eight;
    } else if (f == "16" || f == "P16") {
        spec.format = PixelFormat::Sixteen;
        spec.leftAligned = f == "P16";
        spec.bits = static_cast<uint32_t>(std::clamp<int64_t>(
            s.model.Int("c" + std::to_string(n) + ".cam.membpp", 12), 8, 16));
        pixFmt = 16;
    } else if (f == "P10") {
        spec.format = PixelFormat::P10;
        pixFmt = 266;
    } else if (f == "P12L") {
        spec.format = PixelFormat::P12L;
        pixFmt = 524;
    } else {
        return Text("ERR: format");
    }
    if (auto head = IntAfter(tokens, "head")) {
        if (*head < 0 || *head > 3) return Text("ERR: head");
        spec.width /= 2;
        spec.height /= 2;
        spec.rowOffset = static_cast<uint32_t>(*head >> 1) * spec.height;
        spec.colOffset = static_cast<uint32_t>(*head & 1) * spec.width;
    }
    if (ImageBytes(spec) == 0 || ImageBytes(spec) > kMaxTransferBytes) return Text("ERR: too large");
    spec.scene = MakeImageScene(s, spec);

    const uint32_t statedHeight = spec.height + (s.imageFault == ImageFault::WrongSize ? 1 : 0);
    char text[160];
    std::snprintf(text, sizeof text, "OK! {cine : %d, res : %ux%u, fmt : %d}", n, spec.width, statedHeight, pixFmt);
    Reply r = Text(text);
    r.image = spec;
    return r;
}

// "clean": whether another connection changed the parameters since this
// connection last asked.
Reply Clean(CameraState&, Session& session, std::string_view) {
    if (session.notClean) {
        session.notClean = false;
        return Text("ERR: not clean");
    }
    return Ok();
}

// "maxfr {x: %d, y: %d[, bin: %d, shoff: %d]}": the frame-rate range of a
// resolution from the sensor's timing constants.
Reply MaxFrameRate(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    auto x = IntAfter(tokens, "x");
    auto y = IntAfter(tokens, "y");
    if (!x || !y || *x < 1 || *y < 1 || *x > 65536 || *y > 65536) return Text("ERR: syntax");
    const double xblock = static_cast<double>(std::max<int64_t>(1, s.model.Int("info.xblock", 1)));
    const double yblock = static_cast<double>(std::max<int64_t>(1, s.model.Int("info.yblock", 1)));
    const double ps = static_cast<double>(s.model.Int("info.fotps", 0)) +
                      std::ceil(static_cast<double>(*y) / yblock) *
                          (static_cast<double>(s.model.Int("info.rotps", 0)) +
                           std::ceil(static_cast<double>(*x) / xblock) *
                               static_cast<double>(std::max<int64_t>(1, s.model.Int("info.pixps", 1))));
    const double maxrate = static_cast<double>(s.model.Int("info.maxrate", 10000000));
    const double maxfr = std::min(1e12 / ps, maxrate);
    char text[120];
    std::snprintf(text, sizeof text, "Ok! {minfr: %.6f, maxfr: %.6f}",
                  static_cast<double>(s.model.Int("info.minfrate", 1)), maxfr);
    return Text(text);
}

// "wrset {addr:%d, len:%d, data: <base64 block>}".
Reply FlashWrite(CameraState& s, Session&, std::string_view args) {
    const size_t data = args.find("data:");
    if (data == std::string_view::npos) return Text("ERR: syntax");
    const auto tokens = Tokens(args.substr(0, data));
    auto addr = IntAfter(tokens, "addr");
    auto len = IntAfter(tokens, "len");
    if (!addr || !len || *addr < 0 || *len < 0 || *len > kMaxFlashChunk) return Text("ERR: syntax");
    auto bytes = DecodeBase64Block(Trim(args.substr(data + 5)));
    if (!bytes) return Text("ERR: base64");
    if (bytes->size() != static_cast<size_t>(*len)) return Text("ERR: length");
    if (s.flashFault == FlashFault::WriteError) return Text("ERR: flash write");
    if (*addr > UINT32_MAX || !s.model.FlashWrite(static_cast<uint32_t>(*addr), *bytes)) return Text("ERR: address");
    return Ok();
}

// "rdset {addr:%d, len:%d}": "Ok {" and the base64 block of the bytes.
Reply FlashRead(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    auto addr = IntAfter(tokens, "addr");
    auto len = IntAfter(tokens, "len");
    if (!addr || !len || *addr < 0 || *addr > UINT32_MAX || *len < 0 || *len > kMaxFlashChunk)
        return Text("ERR: syntax");
    auto bytes = s.model.FlashRead(static_cast<uint32_t>(*addr), static_cast<uint32_t>(*len));
    if (!bytes) return Text("ERR: address");
    if (s.flashFault == FlashFault::BadReply) return Text("Failed");
    if (s.flashFault == FlashFault::ShortRead && !bytes->empty()) bytes->pop_back();
    return Bytes("Ok {" + EncodeBase64Block(*bytes));
}

// "console N": mode 5 lets the lens accessory be asked.
Reply Console(CameraState&, Session& session, std::string_view args) {
    const auto tokens = Tokens(args);
    session.console = !tokens.empty() && tokens[0] == "5";
    return Ok();
}

// "lens \"si\"" in console mode: the shutter accessory's information lines,
// ended the console way (LF CR).
Reply Lens(CameraState& s, Session& session, std::string_view args) {
    if (!session.console) return Text("ERR: unknown command");
    if (args.find("\"si\"") == std::string_view::npos) return Ok();
    auto v = [&](const char* name) {
        auto t = s.model.Get(name).value_or("");
        if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        return t;
    };
    Reply r;
    r.text = "SERRCV: vshutter id: " + v("lens.id") + "\nSERRCV: product: " + v("lens.product") +
             "\nSERRCV: s/n: " + v("lens.sn") + "\nSERRCV: rev: " + v("lens.rev") + "\nSERRCV: board: " +
             v("lens.board") + "\nSERRCV: vshutter sw: " + v("lens.sw") + "\n\r";
    return r;
}

// "focus" asks the focus state; "focus N" moves the focus by N steps
// (0..1000), reported as "progress" once, or "limit" when it hit an end.
Reply Focus(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    if (tokens.empty()) {
        Reply r = Text("Ok! {state: " + s.focusState + ", position: " + std::to_string(s.focusPosition) + "}");
        s.focusState = "idle";
        return r;
    }
    const long step = std::strtol(tokens[0].c_str(), nullptr, 10);
    const long target = s.focusPosition + std::clamp(step, -100000L, 100000L);
    s.focusPosition = static_cast<int>(std::clamp(target, 0L, 1000L));
    s.focusState = target < 0 || target > 1000 ? "limit" : "progress";
    return Ok();
}

// "fstop %.1f": the lens f-number.
Reply FStop(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    if (tokens.empty()) return Text("ERR: syntax");
    s.model.Set("meta.fstop", tokens[0]);
    return Ok();
}

// "iload {ref: 1, mode: %d}": a sensor-mode change; the camera restarts.
Reply SensorLoad(CameraState& s, Session&, std::string_view args) {
    if (Trim(args).empty()) return Ok();   // a bare "iload" starts the image loader: acknowledged
    auto mode = IntAfter(Tokens(args), "mode");
    if (!mode || *mode < 0) return Text("ERR: syntax");
    auto modes = s.model.Get("info.modes").value_or("");
    const auto words = Tokens(std::string_view(modes).substr(modes.empty() || modes[0] != '"' ? 0 : 1));
    std::string word = static_cast<size_t>(*mode) < words.size() ? words[static_cast<size_t>(*mode)] : "";
    if (!word.empty() && word.back() == '"') word.pop_back();
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word.empty() || upper.find("NA") != std::string::npos) return Text("ERR: mode not available");
    s.model.Set("cam.mode", std::to_string(*mode));
    Reply r = Ok();
    r.changesParams = true;
    r.restart = true;
    return r;
}

// "sysmon": the temperature monitor.
Reply SysMon(CameraState& s, Session&, std::string_view) {
    return Text("Ok! {snstemp " + std::to_string(static_cast<double>(s.model.Int("info.snstemp", 35))) +
                ", fpgatemp " + std::to_string(static_cast<double>(s.model.Int("info.camtemp", 31)) + 10.0) + "}");
}

// "ifconfig": the camera's network interface, as its system prints it.
Reply IfConfig(CameraState& s, Session&, std::string_view) {
    return Text("eth0      Link encap:Ethernet  HWaddr 02:51:56:00:00:01\n          inet addr:" + s.address +
                "  Bcast:127.255.255.255  Mask:255.0.0.0");
}

// "setrtc N": the camera clock.
Reply SetClock(CameraState& s, Session&, std::string_view args) {
    const auto tokens = Tokens(args);
    if (tokens.empty()) return Text("ERR: syntax");
    s.model.Set("irig.sec", tokens[0]);
    return Ok();
}

// Commands that only need an acknowledgement here: white balance on a
// point, sensor gain update.
Reply Acknowledge(CameraState&, Session&, std::string_view) { return Ok(); }

// The commands the camera knows, by their first word.
constexpr CommandRow kCommands[] = {
    {"get", Get},
    {"set", Set},
    {"startdata", StartData},
    {"attach", Attach},
    {"img", Image},
    {"clean", Clean},
    {"maxfr", MaxFrameRate},
    {"wrset", FlashWrite},
    {"rdset", FlashRead},
    {"console", Console},
    {"lens", Lens},
    {"focus", Focus},
    {"fstop", FStop},
    {"iload", SensorLoad},
    {"sysmon", SysMon},
    {"ifconfig", IfConfig},
    {"setrtc", SetClock},
    {"wbal", Acknowledge},
    {"wupdate", Acknowledge},
};

const bool kRegistered = (AddCommands(kCommands), true);

}  // namespace

Reply HandleRequest(CameraState& state, Session& session, std::string_view request) {
    request = Trim(request);
    const size_t end = request.find_first_of(" {");
    const std::string_view verb = request.substr(0, end);
    const std::string_view args = end == std::string_view::npos ? std::string_view{} : request.substr(end);
    if (CommandHandler handler = FindCommand(verb)) return handler(state, session, args);
    return Text("ERR: unknown command");
}

}  // namespace qvcam::detail
