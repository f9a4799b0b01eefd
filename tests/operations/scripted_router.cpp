// The scripted router's own framing: 1 to 5 byte length prefixes, a sentence ended by an empty word.
#include "scripted_router.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// The shortest form that holds the length is taken. The top bits of the first byte tell how many
// bytes follow, and the length goes most significant byte first: 0x7F is the single byte 7F, 0x80
// becomes 80 80, and 0x4000 becomes C0 40 00.
std::string Prefix(size_t length) {
    std::string prefix;
    if (length < 0x80) {
        prefix.push_back(static_cast<char>(length));
    } else if (length < 0x4000) {
        prefix.push_back(static_cast<char>(0x80 | (length >> 8)));
        prefix.push_back(static_cast<char>(length & 0xFF));
    } else if (length < 0x200000) {
        prefix.push_back(static_cast<char>(0xC0 | (length >> 16)));
        prefix.push_back(static_cast<char>((length >> 8) & 0xFF));
        prefix.push_back(static_cast<char>(length & 0xFF));
    } else if (length < 0x10000000) {
        prefix.push_back(static_cast<char>(0xE0 | (length >> 24)));
        prefix.push_back(static_cast<char>((length >> 16) & 0xFF));
        prefix.push_back(static_cast<char>((length >> 8) & 0xFF));
        prefix.push_back(static_cast<char>(length & 0xFF));
    } else {
        // From 0x10000000 up the first byte has no room for bits of the length, so it is the
        // marker alone and the next four bytes carry the low 32 bits.
        prefix.push_back(static_cast<char>(0xF0));
        for (int shift = 24; shift >= 0; shift -= 8) {
            prefix.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
    }
    return prefix;
}

std::string Frame(const ScriptReply& reply) {
    std::string bytes;
    for (const ScriptWords& sentence : reply) {
        for (const std::string& word : sentence) {
            bytes += Prefix(word.size()) + word;
        }
        // The zero byte is the prefix of an empty word, so {"!done"} goes out as 05, five letters,
        // 00. An empty word inside a scripted sentence would end it early in the same way.
        bytes.push_back('\0');
    }
    return bytes;
}

// recv may hand over less than was asked for, so it is repeated until the buffer is full. False
// means the peer closed or the read failed, and the buffer may then be partly filled.
bool ReadExactly(int connection, void* data, size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = recv(connection, at, size, 0);
        if (got <= 0) {
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// The classic login takes two requests: the first is answered with this fixed challenge, the
// second with kLoggedIn, whatever response the client worked out.
const ScriptReply kChallenge = {{"!done", "=ret=00112233445566778899aabbccddeeff"}};
const ScriptReply kLoggedIn = {{"!done"}};

}  // namespace

// Port 0 lets the system pick a free port, which getsockname reads back. The thread starts last,
// when listener and port are set; a client may connect before it reaches accept, since the socket
// already listens.
ScriptedRouter::ScriptedRouter(std::vector<ScriptReply> script) : replies(std::move(script)) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("scripted router: no loopback port");
    }
    port = ntohs(address.sin_port);
    server = std::thread([this] { Serve(); });
}

// The shutdown wakes a thread still waiting in accept. A connection already accepted is not
// touched by it, so the join lasts until the client closes or the script runs out.
ScriptedRouter::~ScriptedRouter() {
    shutdown(listener, SHUT_RDWR);
    close(listener);
    server.join();
}

std::vector<ScriptWords> ScriptedRouter::Commands() const {
    std::lock_guard<std::mutex> guard(mutex);
    return commands;
}

bool ScriptedRouter::ReadSentence(int connection, ScriptWords& words) {
    words.clear();
    for (;;) {
        unsigned char first;
        if (!ReadExactly(connection, &first, 1)) {
            return false;
        }
        size_t length = first;
        // The ranges are tested from the top down, and the mask on the next line then strips the
        // marker bits. For C0 40 00 two more bytes follow, the first byte leaves 0, and the loop
        // builds 0x40, then 0x4000.
        int more = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : first >= 0x80 ? 1 : 0;
        length &= more == 4 ? 0x00 : more == 3 ? 0x1F : more == 2 ? 0x3F : more == 1 ? 0x7F : 0xFF;
        for (int i = 0; i < more; ++i) {
            unsigned char next;
            if (!ReadExactly(connection, &next, 1)) {
                return false;
            }
            length = (length << 8) | next;
        }
        if (length == 0) {
            return true;
        }
        std::string word(length, '\0');
        if (!ReadExactly(connection, &word[0], length)) {
            return false;
        }
        words.push_back(word);
    }
}

void ScriptedRouter::Serve() {
    int connection = accept(listener, nullptr, nullptr);
    if (connection < 0) {
        return;
    }
    std::vector<ScriptReply> script = {kChallenge, kLoggedIn};
    script.insert(script.end(), replies.begin(), replies.end());
    size_t next = 0;
    ScriptWords words;
    // The script is checked before reading, so after the last reply the connection closes without
    // waiting for another request.
    while (next < script.size() && ReadSentence(connection, words)) {
        if (words.empty()) {
            continue;
        }
        // The first two requests belong to the login. Later ones are recorded before their reply
        // is sent, so a client that has its answer finds its request in Commands().
        if (next >= 2) {
            std::lock_guard<std::mutex> guard(mutex);
            commands.push_back(words);
        }
        std::string bytes = Frame(script[next++]);
        if (send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
            break;
        }
    }
    close(connection);
}
