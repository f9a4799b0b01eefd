// Catches what is written to standard error (file descriptor 2) for the object's life.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace mk {
namespace routerapi {
namespace test {

class StderrCapture {
public:
    StderrCapture() : file(std::tmpfile()) {
        std::fflush(stderr);
        saved = dup(2);
        dup2(fileno(file), 2);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(file);
    }
    std::string Text() {
        Restore();
        std::string text;
        std::rewind(file);
        char chunk[512];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
        return text;
    }

private:
    void Restore() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    std::FILE* file;
    int saved = -1;
};

}  // namespace test
}  // namespace routerapi
}  // namespace mk
