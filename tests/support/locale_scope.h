// Runs a scope with LC_ALL set, so the POSIX ANSI code page follows it; restores it after.
#pragma once

#include <cstdlib>
#include <string>

class LocaleScope {
public:
    explicit LocaleScope(const char* name) {
        const char* old = std::getenv("LC_ALL");
        hadOld = old != nullptr;
        if (old) {
            saved = old;
        }
        setenv("LC_ALL", name, 1);
    }
    ~LocaleScope() {
        if (hadOld) {
            setenv("LC_ALL", saved.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    bool hadOld = false;
    std::string saved;
};
