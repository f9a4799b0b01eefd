// TLS through the system's own SChannel (SSPI), so the DLLs need nothing Windows lacks. The
// certificate is checked here, not by SChannel: by the chain engine with the SSL policy (the
// certificate stores, expiry, the name) when the system's trust is asked for.
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "../tls_session.h"
#include "tls_certificate.h"
#include "tls_library.h"

namespace mk {
namespace platform {

struct TlsSession : TlsSocket {
    using TlsSocket::TlsSocket;
    CredHandle credentials = {};
    CtxtHandle context = {};
    bool haveCredentials = false;
    bool haveContext = false;
    bool closed = false;  // the server said close_notify
    SecPkgContext_StreamSizes sizes = {};
    std::vector<char> incoming;  // records received and not yet decrypted
    std::vector<char> plain;  // decrypted and not yet taken
    size_t plainStart = 0;
};

namespace {

const DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                              ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                              ISC_REQ_MANUAL_CRED_VALIDATION;

bool SendAll(TlsSession* session, const char* data, size_t length) {
    while (length > 0) {
        IoResult sent = session->Send(data, length);
        if (sent.status != IoStatus::kDone || sent.bytes == 0) return false;
        data += sent.bytes;
        length -= sent.bytes;
    }
    return true;
}

bool SendToken(TlsSession* session, SecBuffer& token) {
    bool sent = true;
    if (token.pvBuffer && token.cbBuffer) sent = SendAll(session, static_cast<char*>(token.pvBuffer), token.cbBuffer);
    if (token.pvBuffer) Tls().FreeContextBuffer(token.pvBuffer);
    token.pvBuffer = nullptr;
    token.cbBuffer = 0;
    return sent;
}

// The server's first bytes must open a TLS record (handshake or alert, version 3.x): a plain API
// service answers its own way, and SChannel would wait for a record length it read out of that.
bool LooksLikeTls(const std::vector<char>& bytes) {
    if (bytes.empty()) return true;
    unsigned char type = static_cast<unsigned char>(bytes[0]);
    return (type == 0x15 || type == 0x16) && (bytes.size() < 2 || bytes[1] == 3);
}

bool ReceiveMore(TlsSession* session) {
    char chunk[16 * 1024];
    IoResult got = session->Receive(chunk, sizeof(chunk));
    if (got.status != IoStatus::kDone) return false;
    session->incoming.insert(session->incoming.end(), chunk, chunk + got.bytes);
    return true;
}

// Notes how the handshake failed, and why.
bool FailedWith(TlsHandshakeResult& result, TlsFailure failure, const std::string& detail = std::string()) {
    result.failure = failure;
    result.detail = detail;
    return false;
}

// Why the handshake's bytes stopped coming.
bool HandshakeEnded(TlsSession* session, TlsHandshakeResult& result) {
    if (session->socketFailure == IoStatus::kTimedOut) return FailedWith(result, TlsFailure::kTimedOut);
    if (session->socketFailure == IoStatus::kDone) return FailedWith(result, TlsFailure::kClosed);
    return FailedWith(result, TlsFailure::kConnectionFailed, LastSocketErrorText());
}

// The client's side of the handshake until the context is complete; extra bytes stay in incoming.
// fresh: a new context; otherwise the existing one takes what incoming holds (a TLS 1.3 ticket).
// False once it failed, result saying how.
bool Negotiate(TlsSession* session, const char* host, bool fresh, TlsHandshakeResult& result) {
    if (!fresh && session->incoming.empty()) return true;  // nothing for the context to take
    bool first = fresh;
    bool checked = !fresh;
    for (;;) {
        if (!checked && !session->incoming.empty()) {
            checked = true;
            if (!LooksLikeTls(session->incoming)) return FailedWith(result, TlsFailure::kNotTls);
        }
        SecBuffer inBuffers[2] = {};
        inBuffers[0].BufferType = SECBUFFER_TOKEN;
        inBuffers[0].pvBuffer = session->incoming.data();
        inBuffers[0].cbBuffer = static_cast<unsigned long>(session->incoming.size());
        inBuffers[1].BufferType = SECBUFFER_EMPTY;
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, inBuffers};
        SecBuffer outBuffers[1] = {};
        outBuffers[0].BufferType = SECBUFFER_TOKEN;
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, outBuffers};
        ULONG attributes = 0;
        SECURITY_STATUS status = Tls().InitializeSecurityContextA(
            &session->credentials, first ? nullptr : &session->context, const_cast<char*>(host), kContextRequest, 0, 0,
            first ? nullptr : &inDesc, 0, first ? &session->context : nullptr, &outDesc, &attributes, nullptr);
        if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) session->haveContext = true;
        first = false;
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (!ReceiveMore(session)) return HandshakeEnded(session, result);
            continue;
        }
        if (!SendToken(session, outBuffers[0])) return FailedWith(result, TlsFailure::kConnectionFailed);
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            return FailedWith(result, TlsFailure::kOther, StatusText("handshake refused", status));
        }
        // What SChannel did not take belongs to the next round (or to the data after it).
        if (inBuffers[1].BufferType == SECBUFFER_EXTRA && inBuffers[1].cbBuffer > 0) {
            session->incoming.erase(session->incoming.begin(),
                                    session->incoming.end() - static_cast<long>(inBuffers[1].cbBuffer));
        } else {
            session->incoming.clear();
        }
        if (status == SEC_E_OK) return true;
        if (session->incoming.empty() && !ReceiveMore(session)) return HandshakeEnded(session, result);
    }
}

const char* ProtocolName(DWORD protocol) {
    if (protocol & SP_PROT_TLS1_3_CLIENT) return "TLSv1.3";
    if (protocol & SP_PROT_TLS1_2_CLIENT) return "TLSv1.2";
    return "TLS";
}

bool AcquireCredentials(TlsSession* session, DWORD protocols) {
    SCHANNEL_CRED credentials = {};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = protocols;
    // Strong crypto: no RC4, 3DES or other suites the system keeps only for old servers.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    TimeStamp expiry;
    SECURITY_STATUS status =
        Tls().AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                        &credentials, nullptr, nullptr, &session->credentials, &expiry);
    session->haveCredentials = status == SEC_E_OK;
    return session->haveCredentials;
}

// Decrypts what incoming holds into plain; false when a whole record is still missing.
SECURITY_STATUS DecryptIncoming(TlsSession* session) {
    SecBuffer buffers[4] = {};
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].pvBuffer = session->incoming.data();
    buffers[0].cbBuffer = static_cast<unsigned long>(session->incoming.size());
    for (int i = 1; i < 4; ++i) buffers[i].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = Tls().DecryptMessage(&session->context, &desc, 0, nullptr);
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) return status;
    std::vector<char> extra;
    for (int i = 1; i < 4; ++i) {
        const SecBuffer& b = buffers[i];
        if (b.BufferType == SECBUFFER_DATA && b.cbBuffer) {
            session->plain.insert(session->plain.end(), static_cast<char*>(b.pvBuffer),
                                  static_cast<char*>(b.pvBuffer) + b.cbBuffer);
        } else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer) {
            extra.assign(static_cast<char*>(b.pvBuffer), static_cast<char*>(b.pvBuffer) + b.cbBuffer);
        }
    }
    session->incoming.swap(extra);
    return status;
}

}  // namespace

TlsHandshakeResult TlsHandshake(SocketHandle s, const char* host, bool systemTrust, long long deadline) {
    std::string reason;
    if (!LoadTlsLibrary(reason)) return FailedHandshake(nullptr, TlsFailure::kOther, reason);
    TlsHandshakeResult result;
    TlsSession* session = new TlsSession(s, deadline);
    // TLS 1.3 where the system has it; a system that refuses the flag gets TLS 1.2 alone.
    if (!AcquireCredentials(session, SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT) &&
        !AcquireCredentials(session, SP_PROT_TLS1_2_CLIENT)) {
        return FailedHandshake(session, TlsFailure::kOther, "the system offers no TLS 1.2 client");
    }
    if (!Negotiate(session, host, true, result)) return FailedHandshake(session, result.failure, result.detail);
    PCCERT_CONTEXT certificate = nullptr;
    SECURITY_STATUS status =
        Tls().QueryContextAttributesA(&session->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || !certificate) return FailedHandshake(session, TlsFailure::kNoCertificate, "");
    TlsFailure refusal = TlsFailure::kOther;
    bool trusted = Sha256(certificate->pbCertEncoded, certificate->cbCertEncoded, result.fingerprint);
    if (!trusted) {
        reason = "cannot compute the certificate's SHA-256";
    } else if (systemTrust) {
        trusted = TrustedForHost(certificate, host, reason);
        refusal = TlsFailure::kRefused;
    }
    Tls().CertFreeCertificateContext(certificate);
    if (!trusted) return FailedHandshake(session, refusal, reason);
    SecPkgContext_ConnectionInfo info = {};
    Tls().QueryContextAttributesA(&session->context, SECPKG_ATTR_CONNECTION_INFO, &info);
    result.protocol = ProtocolName(info.dwProtocol);
    if (Tls().QueryContextAttributesA(&session->context, SECPKG_ATTR_STREAM_SIZES, &session->sizes) != SEC_E_OK) {
        return FailedHandshake(session, TlsFailure::kOther, "no record sizes");
    }
    result.session = session;
    return result;
}

IoResult TlsSend(TlsSession* session, const void* data, size_t length, long long deadline) {
    if (length == 0) return {0, IoStatus::kDone};
    session->deadline = deadline;
    if (session->failed) return session->Failed();
    unsigned long chunk = session->sizes.cbMaximumMessage;
    if (length < chunk) chunk = static_cast<unsigned long>(length);
    std::vector<char> record(session->sizes.cbHeader + chunk + session->sizes.cbTrailer);
    std::memcpy(record.data() + session->sizes.cbHeader, data, chunk);
    SecBuffer buffers[4] = {};
    buffers[0] = {session->sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
    buffers[1] = {chunk, SECBUFFER_DATA, record.data() + session->sizes.cbHeader};
    buffers[2] = {session->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + session->sizes.cbHeader + chunk};
    buffers[3].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
    if (Tls().EncryptMessage(&session->context, 0, &desc, 0) != SEC_E_OK ||
        !SendAll(session, record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer)) {
        return session->Failed();
    }
    return {chunk, IoStatus::kDone};
}

IoResult TlsReceive(TlsSession* session, void* data, size_t capacity, long long deadline) {
    session->deadline = deadline;
    while (session->plainStart == session->plain.size()) {
        session->plain.clear();
        session->plainStart = 0;
        if (session->closed) return {0, IoStatus::kClosed};
        if (session->failed) return session->Failed();
        SECURITY_STATUS status = session->incoming.empty() ? SEC_E_INCOMPLETE_MESSAGE : DecryptIncoming(session);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            bool partRecord = !session->incoming.empty();
            if (!ReceiveMore(session)) {
                if (session->socketFailure != IoStatus::kDone) return session->Failed();
                // A router may close without close_notify; the wire's framing tells a cut reply.
                session->closed = true;
                return {0, partRecord ? IoStatus::kFailed : IoStatus::kClosed};
            }
            continue;
        }
        if (status == SEC_I_CONTEXT_EXPIRED) {
            session->closed = true;
        } else if (status == SEC_I_RENEGOTIATE) {
            // TLS 1.3 tickets and key updates: SChannel takes them through the handshake call.
            TlsHandshakeResult round;
            if (!Negotiate(session, nullptr, false, round)) session->failed = true;
        } else if (status != SEC_E_OK) {
            session->failed = true;
        }
    }
    size_t available = session->plain.size() - session->plainStart;
    size_t taken = available < capacity ? available : capacity;
    std::memcpy(data, session->plain.data() + session->plainStart, taken);
    session->plainStart += taken;
    return {taken, IoStatus::kDone};
}

void EndSession(TlsSession* session, bool closeNotify, long long deadline) {
    session->deadline = deadline;
    if (session->haveContext) {
        if (closeNotify && !session->failed && !session->closed) {
            DWORD shutdown = SCHANNEL_SHUTDOWN;
            SecBuffer control = {sizeof(shutdown), SECBUFFER_TOKEN, &shutdown};
            SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
            if (Tls().ApplyControlToken(&session->context, &controlDesc) == SEC_E_OK) {
                SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
                SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
                ULONG attributes = 0;
                SECURITY_STATUS status =
                    Tls().InitializeSecurityContextA(&session->credentials, &session->context, nullptr, kContextRequest,
                                                     0, 0, nullptr, 0, nullptr, &outDesc, &attributes, nullptr);
                if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
                    SendToken(session, out);
                } else if (out.pvBuffer) {
                    Tls().FreeContextBuffer(out.pvBuffer);
                }
            }
        }
        Tls().DeleteSecurityContext(&session->context);
    }
    if (session->haveCredentials) Tls().FreeCredentialsHandle(&session->credentials);
    delete session;
}

}  // namespace platform
}  // namespace mk
