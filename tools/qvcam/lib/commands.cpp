#include "commands.h"

#include <span>

#include "wire.h"

namespace qvcam::detail {
namespace {

Reply Text(std::string text) {
    Reply r;
    r.text = std::move(text);
    r.text.append(kCrLf);
    return r;
}

Reply UnknownName() { return Text("ERR: name"); }

// "get name": one variable.
Reply Get(CameraState& s, std::string_view args) {
    const std::string name(Trim(args));
    if (name.empty()) return UnknownName();
    if (auto value = s.model.Get(name)) return Reply{VarReply(name, *value)};
    return UnknownName();
}

// "set name:value" and "set name value": the value text is stored as sent.
Reply Set(CameraState& s, std::string_view args) {
    args = Trim(args);
    const size_t sep = args.find_first_of(": ");
    if (sep == 0 || sep == std::string_view::npos) return Text("ERR: syntax");
    const std::string name(Trim(args.substr(0, sep)));
    std::string_view value = args.substr(sep + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == ':')) value.remove_prefix(1);
    s.model.Set(name, std::string(Trim(value)));
    return Text("Ok!");
}

// "startdata {port: N}": the camera connects to the library's port N.
Reply StartData(CameraState&, std::string_view args) {
    auto port = IntAfter(Tokens(args), "port");
    if (!port || *port <= 0 || *port > 65535) return Text("ERR: syntax");
    Reply r = Text("Ok!");
    r.data = Reply::Data::ConnectBack;
    r.dataPort = static_cast<uint16_t>(*port);
    return r;
}

// "attach {port: N}": the data connection the library opened from its port N
// to the attach port becomes this command connection's data socket.
Reply Attach(CameraState&, std::string_view args) {
    auto port = IntAfter(Tokens(args), "port");
    if (!port || *port <= 0 || *port > 65535) return Text("ERR: syntax");
    Reply r = Text("Ok!");
    r.data = Reply::Data::Attach;
    r.dataPort = static_cast<uint16_t>(*port);
    return r;
}

struct CommandRow {
    std::string_view verb;
    Reply (*handler)(CameraState&, std::string_view args);
};

// The commands the camera knows, by their first word.
constexpr CommandRow kCommands[] = {
    {"get", Get},
    {"set", Set},
    {"startdata", StartData},
    {"attach", Attach},
};

}  // namespace

Reply HandleRequest(CameraState& state, std::string_view line) {
    line = Trim(line);
    const size_t end = line.find_first_of(" {");
    const std::string_view verb = line.substr(0, end);
    const std::string_view args = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    for (const CommandRow& row : kCommands)
        if (row.verb == verb) return row.handler(state, args);
    return Text("ERR: unknown command");
}

}  // namespace qvcam::detail
