// A test's own registry folder for as long as the scope lasts, writable or
// read-only; the folder the suite gave comes back at its end.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

class RegistryFolderScope {
public:
    // An empty folder named `name` under the test root.
    RegistryFolderScope(const std::string& name, bool readOnly) {
        const char* saved = std::getenv("QVCON_REGISTRY_DIR");
        hadFolder_ = saved != nullptr;
        if (saved) savedFolder_ = saved;
        const char* root = std::getenv("QVCON_TEST_ROOT");
        const std::string folder = std::string(root ? root : "/tmp") + "/" + name;
        mkdir(folder.c_str(), 0700);
        for (const char* file : {"/user.db", "/user.db-wal", "/user.db-shm"}) std::remove((folder + file).c_str());
        setenv("QVCON_REGISTRY_DIR", folder.c_str(), 1);
        plat::CloseRegistryForTest();
        plat::SetRegistryReadOnlyForTest(readOnly);
    }
    ~RegistryFolderScope() {
        plat::SetRegistryReadOnlyForTest(false);
        if (hadFolder_)
            setenv("QVCON_REGISTRY_DIR", savedFolder_.c_str(), 1);
        else
            unsetenv("QVCON_REGISTRY_DIR");
        plat::CloseRegistryForTest();
    }
    RegistryFolderScope(const RegistryFolderScope&) = delete;
    RegistryFolderScope& operator=(const RegistryFolderScope&) = delete;

private:
    bool hadFolder_ = false;
    std::string savedFolder_;
};
