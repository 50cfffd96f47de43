// A run of this test binary in a child role: the child's test (a gtest
// filter) reads its role from an environment variable and answers on a pipe
// whose descriptor it finds in the same variable's name + "_FD". Every wait
// is bounded; a child still running when its handle goes is killed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace child_run {

struct Child {
    pid_t pid = -1;
    int fromChild = -1;

    Child() = default;
    Child(Child&& o) noexcept : pid(o.pid), fromChild(o.fromChild) {
        o.pid = -1;
        o.fromChild = -1;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    static Child Start(const char* roleVar, const std::string& role, const char* filter) {
        Child c;
        int fds[2];
        if (pipe(fds) != 0) return c;
        // Everything the child needs is made before the fork: the copy of a
        // process with threads may only exec, and its environment is this
        // one's with the role and the pipe's descriptor put in.
        std::string filterArg = std::string("--gtest_filter=") + filter;
        const std::string rolePrefix = std::string(roleVar) + "=";
        const std::string fdPrefix = std::string(roleVar) + "_FD=";
        std::string roleEntry = rolePrefix + role;
        std::string fdEntry = fdPrefix + std::to_string(fds[1]);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, rolePrefix.c_str(), rolePrefix.size()) != 0 &&
                std::strncmp(*e, fdPrefix.c_str(), fdPrefix.size()) != 0)
                env.push_back(*e);
        env.push_back(roleEntry.data());
        env.push_back(fdEntry.data());
        env.push_back(nullptr);
        char name[] = "child";
        char* const argv[] = {name, filterArg.data(), nullptr};
        c.pid = fork();
        if (c.pid == 0) {
            close(fds[0]);
            execve("/proc/self/exe", argv, env.data());
            _exit(127);
        }
        close(fds[1]);
        if (c.pid < 0) {
            close(fds[0]);
            return c;
        }
        c.fromChild = fds[0];
        return c;
    }
    // The child's next byte, or 0 when it ended or did not answer in time.
    char Wait(int boundMs) const {
        pollfd p{fromChild, POLLIN, 0};
        char b = 0;
        if (poll(&p, 1, boundMs) == 1 && read(fromChild, &b, 1) == 1) return b;
        return 0;
    }
    int Reap(bool kill = false) {
        if (pid <= 0) return -1;
        if (kill) ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        close(fromChild);
        return status;
    }
    ~Child() {
        if (pid > 0) Reap(true);
    }
};

// In the child: one byte to the parent.
inline void Tell(const char* roleVar, char b) {
    const std::string fdVar = std::string(roleVar) + "_FD";
    if (const char* fd = std::getenv(fdVar.c_str())) (void)!write(std::atoi(fd), &b, 1);
}

}  // namespace child_run
