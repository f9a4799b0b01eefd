// A method harness logged in to a fresh router simulator over loopback.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "method_harness.h"
#include "router_simulator.h"

typedef std::vector<std::string> Words;

class RouterTest : public ::testing::Test {
protected:
    // Starts the simulator (classic-login generation unless args say otherwise) and logs in.
    void StartLoggedIn(std::vector<std::string> args = {}) {
        Start(args);
        ASSERT_TRUE(harness.Init(router.Port()).boolResult);
        harness.TakeEvents();
        harness.TakeTrace();
    }
    void Start(std::vector<std::string> args) {
        args.insert(args.begin(), {"--version", "6.40", "--record-events"});
        ASSERT_TRUE(router.Start(args));
    }

    // Every sentence the router received that is not part of a login, in order.
    std::vector<Words> Commands() const {
        std::vector<Words> commands;
        for (const Words& words : router.Received()) {
            if (!words.empty() && words[0] != "/login") {
                commands.push_back(words);
            }
        }
        return commands;
    }

    Outcome Call(uint32_t method, std::initializer_list<std::u16string> texts) {
        Args args;
        for (const std::u16string& text : texts) {
            args.Text(text);
        }
        return harness.Call(method, args);
    }

    RouterSimulator router;
    MethodHarness harness;
};
