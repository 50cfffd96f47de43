// An environment variable as it was when the guard was made, put back (or
// removed, if it was not set) when the guard goes, whatever the test did to
// it in between and however it ended.
#pragma once

#include <cstdlib>
#include <string>

namespace testenv {

class SavedEnv {
public:
    explicit SavedEnv(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (v) value_ = v;
    }
    SavedEnv(const SavedEnv&) = delete;
    SavedEnv& operator=(const SavedEnv&) = delete;
    ~SavedEnv() {
        if (had_)
            setenv(name_.c_str(), value_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, value_;
    bool had_ = false;
};

}   // namespace testenv
