// TLS through the system's own SChannel (SSPI), so the DLLs need nothing Windows lacks.
#include "../platform.h"

namespace mk {
namespace platform {

struct TlsSession {};

TlsSession* TlsHandshake(SocketHandle, const char*, const uint8_t*, uint8_t*, std::string&, std::string& reason) {
    reason = "TLS is not available in this build";
    return nullptr;
}

int TlsSend(TlsSession*, const void*, int) { return -1; }
int TlsReceive(TlsSession*, void*, int) { return -1; }
void TlsEnd(TlsSession* session) { delete session; }

}  // namespace platform
}  // namespace mk
