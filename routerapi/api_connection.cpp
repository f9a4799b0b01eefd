// Placeholder until the router client lands.
#include "api_connection.h"

namespace mk {
namespace routerapi {

int SocketStream::Send(const void*, int) { return -1; }
int SocketStream::Receive(void*, int) { return -1; }

ApiWire::ApiWire(ByteStream& stream) : stream(stream) {}

ApiConnection::ApiConnection(const std::string&, const std::string&, const std::string&, int)
    : stream(socketHandle), wire(stream) {
    throw kConnectFailed;
}

ApiConnection::~ApiConnection() {}

}  // namespace routerapi
}  // namespace mk
