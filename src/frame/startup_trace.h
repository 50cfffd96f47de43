// A record of the steps that start-up and shut-down take, for tests that
// check their order, and a way to make a step answer a chosen code so the
// merging of the steps' codes can be checked without failing the real thing.
// Off unless a test switches it on; then every step is recorded by name.
#pragma once

#include <string>
#include <vector>

#include "qvcon/types.h"

void StartupTraceEnable(bool on);
bool StartupTraceOn();
// Records a step (when on). Safe from any thread.
void TraceStep(const char* name);
std::vector<std::string> StartupTrace();
void ClearStartupTrace();

// Records the step and returns its code, or the code injected for it.
ErrCode StepResult(const char* name, ErrCode actual);
void InjectStepCode(const char* name, ErrCode code);
void ClearInjectedStepCodes();
