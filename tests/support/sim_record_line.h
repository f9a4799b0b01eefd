// One line of the simulator's record file: {"conn": 1, "words": ["/login"]} or {"conn": 1, "event": "open"}.
#pragma once

#include <string>
#include <vector>

struct SimRecordLine {
    int conn = 0;
    std::string event;
    std::vector<std::string> words;  // latin-1 text of the file turned back into the received bytes
};

// False when the line is not such an object.
bool ParseSimRecordLine(const std::string& line, SimRecordLine& out);
