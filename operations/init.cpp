// Init: replace the component's router connection with a new, logged-in one.
#include <memory>
#include <string>

#include "lock_guard.h"
#include "method_bodies.h"

namespace mk {
namespace operations {

namespace {

// Init's texts go one byte a unit: "pw" + U+3000 + "junk" would log in with "pw" alone.
bool AcceptNarrow(int number, const char* what, const WideText& text) {
    if (FitsEightBits(text)) {
        return true;
    }
    routerapi::TraceLine("Init refused: parameter %d (%s) has a character above U+00FF\n", number, what);
    return false;
}

}  // namespace

// Init("192.168.88.1", 8728, "admin", ""): True when logged in. A refused connect or login
// shows its notice under the lock and leaves no connection, not even the earlier one; a text
// refused before that keeps the earlier connection.
void Init(ConnectionSlot slot, tVariant* result, const Parameters& parameters) {
    SetResult(result, false);
    WideText address;
    WideText userName;
    WideText password;
    int32_t port = 0;
    if (!ReadText(parameters, 0, address) || !ReadPort(parameters, 1, port) || !ReadText(parameters, 2, userName) ||
        !ReadText(parameters, 3, password)) {
        return;
    }
    if (!AcceptNarrow(1, "the address", address) || !AcceptNarrow(3, "the user name", userName) ||
        !AcceptNarrow(4, "the password", password)) {
        return;
    }
    ConnectionLockGuard lock(slot);
    DropConnection(slot.apiConnection);
    std::string narrowAddress = TruncateToNarrow(address.Units());
    std::string narrowUserName = TruncateToNarrow(userName.Units());
    std::string narrowPassword = TruncateToNarrow(password.Units());
    std::unique_ptr<routerapi::ApiConnection> connection(
        new routerapi::ApiConnection(narrowAddress, narrowUserName, narrowPassword, port));
    if (const routerapi::ApiError& error = connection->Error()) {
        connection->Trace().Flush();  // the refusal and the close line before the notice that waits on the user
        platform::ShowErrorNotice(error.Text());
        return;
    }
    slot.apiConnection = std::move(connection);
    SetResult(result, true);
}

}  // namespace operations
}  // namespace mk
