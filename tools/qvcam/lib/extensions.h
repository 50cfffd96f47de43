// Extension points of the emulated camera: a feature (recording, flash
// storage, clock, file system …) lives in a file of its own and adds its
// commands, its stock variables and its own state here, so that features
// never edit each other's tables. Each feature file registers once, at load,
// with a namespace-scope `const bool kRegistered = (AddCommands(...), true);`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "images.h"
#include "model.h"

namespace qvcam::detail {

using CommandHandler = Reply (*)(CameraState& state, Session& session, std::string_view args);

struct CommandRow {
    std::string_view verb;       // the request's first word
    CommandHandler handler;      // args: the rest of the request, from the blank or brace after the verb
};

// Adds commands by their first word; a verb added twice keeps its first row.
void AddCommands(std::span<const CommandRow> rows);
// The handler of a verb, or null.
CommandHandler FindCommand(std::string_view verb);

// Stock variables a feature adds to the models `applies` accepts (every
// model when it is null), applied after the model's own table and before
// the identity the Config gives.
void AddStockVars(bool (*applies)(uint32_t model), std::span<const VarRow> rows);
void ApplyStockVars(uint32_t model, std::map<std::string, std::string>& vars);

// Variables a feature adds to every cine ("defc", "c0", "c1", ... and the
// flash cines "fc0", ...) of the models `applies` accepts (every model when
// it is null), by their names after the cine's prefix; applied last when
// the cine is filled. A value "@name" is the camera variable name's value
// at that moment (the cine's copy of a camera-wide value).
void AddCineVars(bool (*applies)(uint32_t model), std::span<const VarRow> rows);
void ApplyCineVars(uint32_t model, const std::string& prefix, std::map<std::string, std::string>& vars);

// Names a set stores under another name, as the camera files what it was
// given (a feature's rewrite gets every name a "set" writes and returns it,
// changed or not).
void AddSetRewrite(std::string (*rewrite)(const std::string& name));
std::string RewriteSetName(const std::string& name);

// Variables whose value a feature works out at each read ("get NAME"): the
// hook updates the model just before the read answers.
struct ReadHookRow {
    std::string_view name;
    void (*refresh)(CameraState& state);
};
void AddReadHooks(std::span<const ReadHookRow> rows);
void RunReadHook(CameraState& state, std::string_view name);

// Scenes a feature draws in place of the pattern. When an "img" request is
// answered, each maker is asked in the order they were added, with the
// camera's state and the transfer the request names; the first that returns
// a scene draws every image of the transfer. A maker returns null to leave
// the request to the next one, and the pattern when none takes it.
using SceneMaker = std::shared_ptr<const ImageScene> (*)(CameraState& state, const ImageSpec& spec);
void AddImageScenes(std::span<const SceneMaker> makers);
std::shared_ptr<const ImageScene> MakeImageScene(CameraState& state, const ImageSpec& spec);

}  // namespace qvcam::detail
