/*
 * Runs TLS through OpenSSL while doing the socket work itself. The engine sees only two memory
 * BIOs: feed puts received bytes into one, and flush sends what the engine left in the other, so
 * waits follow the timeout and cancel rules of receive and send_all. secure_stream loads the trust
 * anchors, sets the name the certificate must carry and returns a stream only after the handshake
 * has succeeded. The engine's error queue belongs to the thread and is shared by these calls, so
 * it is cleared before work and emptied when an error is reported.
 */
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <array>
#include <vector>

#include "socket.h"
#include "zorva/fetch/http/client.h"

namespace zorva::fetch::http {
namespace detail {
std::string_view builtin_anchors_text();  // the generated unit of the committed anchors
}

namespace {

// The engine's text for the failure at the head of its error queue (then emptied), with the
// certificate check's reason when that is what failed.
std::string engine_text(const SSL* ssl = nullptr) {
    std::string text;
    unsigned long last = 0;
    // Entries come out oldest first and the oldest is kept as the cause. The loop runs until the
    // queue is empty, because leftovers would mislead a later SSL_get_error.
    while (const unsigned long e = ERR_get_error()) {
        if (last == 0) last = e;
    }
    if (last != 0) {
        const char* reason = ERR_reason_error_string(last);
        text = reason ? reason : fmt::format("error {:#x}", last);
    }
    if (ssl) {
        const long verify = SSL_get_verify_result(ssl);
        // Adds the reason, as in "certificate verify failed: certificate has expired".
        if (verify != X509_V_OK) {
            const std::string why = X509_verify_cert_error_string(verify);
            text = text.empty() ? why : text + ": " + why;
        }
    }
    return text.empty() ? "the TLS engine failed" : text;
}

bool is_ip_literal(const std::string& host) {
    // Sixteen bytes hold either address form; only whether the text parses matters.
    std::array<unsigned char, 16> bytes{};
    return ::inet_pton(AF_INET, host.c_str(), bytes.data()) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1;
}

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

class SecureStream final : public detail::Stream {
public:
    SecureStream(detail::Socket socket, TlsConfig config, SSL* ssl)
        : socket_(std::move(socket)), config_(std::move(config)), ssl_(ssl) {}

    // Each round lets the engine take a step, sends what it produced and then reads. Sending has
    // to come before reading, or the server would wait for a message still held here while this
    // side waits for its reply.
    std::expected<void, HttpError> handshake(const RequestControl& control) {
        for (;;) {
            if (control.cancelled()) return std::unexpected(HttpError::cancelled());
            const int done = SSL_do_handshake(ssl_.get());
            // Asked right after the call it explains, before flush can change the engine's state.
            // When the engine itself refused, a failed send is ignored so that the refusal is what
            // gets reported.
            const int why = done == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_.get(), done);
            // A refusal leaves an alert to send: the server learns why before the close.
            if (auto sent = flush(control); !sent && why != SSL_ERROR_SSL) return sent;
            // Checked after the flush, so the client's last handshake message is on its way before
            // success is returned.
            if (done == 1) return {};
            if (why != SSL_ERROR_WANT_READ) return std::unexpected(HttpError::tls(engine_text(ssl_.get())));
            auto fed = feed(control);
            if (!fed) return std::unexpected(fed.error());
            if (!*fed) return std::unexpected(HttpError::tls("the server closed the connection during the handshake"));
        }
    }

    // The memory BIO grows as needed and partial writes are not enabled, so success means that the
    // engine took all the bytes. An empty write is not passed to the engine.
    std::expected<void, HttpError> send(std::span<const std::uint8_t> bytes, const RequestControl& control) override {
        std::size_t written = 0;
        if (!bytes.empty() && SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written) != 1)
            return std::unexpected(HttpError::tls(engine_text(ssl_.get())));
        return flush(control);
    }

    // As many decrypted bytes as are ready, up to `into`'s size; waits only while it has none.
    std::expected<std::size_t, HttpError> read(std::span<std::uint8_t> into, const RequestControl& control) override {
        std::size_t total = 0;
        for (;;) {
            std::size_t got = 0;
            // One call yields data from one record at most, 16 KiB, so the loop goes on to fill a
            // larger buffer from records already received.
            const int ok = SSL_read_ex(ssl_.get(), into.data() + total, into.size() - total, &got);
            if (ok == 1) {
                total += got;
                if (total == into.size()) return total;
                continue;
            }
            const int why = SSL_get_error(ssl_.get(), ok);
            // Bytes in hand are returned first; the end of the stream, if that was the reason,
            // shows up again on the next call.
            if (total > 0 && (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_ZERO_RETURN)) {
                ERR_clear_error();
                return total;
            }
            if (why == SSL_ERROR_ZERO_RETURN) return 0;  // the closing alert
            if (why != SSL_ERROR_WANT_READ) return std::unexpected(HttpError::tls(engine_text(ssl_.get())));
            // Whatever the records read so far asked to send (a key update's answer).
            if (auto sent = flush(control); !sent) return std::unexpected(sent.error());
            // The socket has already reported its end, so it is not read again.
            if (ended_) {
                cut_ = true;
                return 0;
            }
            auto fed = feed(control);
            if (!fed) return std::unexpected(fed.error());
            // The socket ended without a closing alert. The result is 0 as at a regular end, and
            // only cut_ lets Body::read tell the two apart when a body runs until the close.
            if (!*fed) {
                ended_ = true;
                cut_ = true;
                return 0;
            }
        }
    }

    bool cut_short() const override { return cut_; }

private:
    // Writes out what the engine has queued for the peer.
    std::expected<void, HttpError> flush(const RequestControl& control) {
        BIO* out = SSL_get_wbio(ssl_.get());
        std::array<std::uint8_t, 16 * 1024> chunk;
        // Bytes leave the BIO before they are sent, so after a failed send the stream cannot be
        // continued.
        while (BIO_ctrl_pending(out) > 0) {
            const int n = BIO_read(out, chunk.data(), static_cast<int>(chunk.size()));
            if (n <= 0) break;
            if (auto sent = detail::send_all(socket_.fd(), std::span(chunk).first(static_cast<std::size_t>(n)), control);
                !sent)
                return sent;
        }
        return {};
    }

    // One socket read handed to the engine; false at the end of the stream.
    std::expected<bool, HttpError> feed(const RequestControl& control) {
        const auto got = detail::receive(socket_.fd(), incoming_, control);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return false;
        BIO_write(SSL_get_rbio(ssl_.get()), incoming_.data(), static_cast<int>(*got));
        return true;
    }

    // Members are destroyed in reverse order, so the engine's object goes before the configuration
    // and the socket.
    detail::Socket socket_;
    TlsConfig config_;
    std::unique_ptr<SSL, SslFree> ssl_;
    std::vector<std::uint8_t> incoming_ = std::vector<std::uint8_t>(64 * 1024);
    bool ended_ = false;
    bool cut_ = false;
};

}  // namespace

// The source is left with a null context, which SSL_CTX_free ignores, so the context is freed
// once.
TlsConfig::TlsConfig(TlsConfig&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), anchors_(other.anchors_) {}

TlsConfig& TlsConfig::operator=(TlsConfig&& other) noexcept {
    if (this != &other) {
        SSL_CTX_free(context_);
        context_ = std::exchange(other.context_, nullptr);
        anchors_ = other.anchors_;
    }
    return *this;
}

TlsConfig::~TlsConfig() { SSL_CTX_free(context_); }

std::string_view builtin_trust_pem() { return detail::builtin_anchors_text(); }

std::expected<TlsConfig, HttpError> tls_config(std::string_view trust_pem) {
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return std::unexpected(HttpError::tls(engine_text()));
    // Takes ownership at once, so the early returns below free the context.
    TlsConfig config(context, 0);
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1)
        return std::unexpected(HttpError::tls(engine_text()));
    // Makes the handshake fail when the server's certificate does not verify; without a callback,
    // the engine's own verdict stands.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Only the anchors given here: the system's store, SSL_CERT_FILE and SSL_CERT_DIR are never read.
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    // A given text replaces the built-in anchors and does not add to them.
    const std::string_view pem = trust_pem.empty() ? builtin_trust_pem() : trust_pem;
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!in) return std::unexpected(HttpError::tls(engine_text()));
    std::size_t anchors = 0;
    while (X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
        const int added = X509_STORE_add_cert(store, cert);
        // The store holds its own reference, so this one is released whether or not the
        // certificate was added.
        X509_free(cert);
        if (added != 1) {
            BIO_free(in);
            return std::unexpected(HttpError::tls(engine_text()));
        }
        ++anchors;
    }
    BIO_free(in);
    ERR_clear_error();  // the end of the PEM text reads as "no start line"
    // Without an anchor no certificate could verify, so this fails here with a plain reason
    // instead of in a later handshake.
    if (anchors == 0) return std::unexpected(HttpError::tls("no trust anchors"));
    config.anchors_ = anchors;
    return config;
}

namespace detail {

std::expected<std::unique_ptr<Stream>, HttpError> secure_stream(Socket socket, const std::string& host,
                                                                const RequestControl& control) {
    auto config = tls_config(control.trust_pem);
    if (!config) return std::unexpected(config.error());
    ERR_clear_error();
    SSL* raw = SSL_new(config->context());
    if (!raw) return std::unexpected(HttpError::tls(engine_text()));
    std::unique_ptr<SSL, SslFree> ssl(raw);
    // An empty memory BIO asks for a retry, which reaches the stream as SSL_ERROR_WANT_READ, its
    // cue to call feed.
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!in || !out) {
        // BIO_free accepts null, so it does not matter which of the two could not be made.
        BIO_free(in);
        BIO_free(out);
        return std::unexpected(HttpError::tls(engine_text()));
    }
    // Both BIOs belong to the SSL object from here on and are freed with it.
    SSL_set_bio(raw, in, out);
    SSL_set_connect_state(raw);
    X509_VERIFY_PARAM* param = SSL_get0_param(raw);
    bool named = false;
    // An address is matched against the IP entries of the certificate. No server name is sent for
    // it, since that extension carries DNS names only.
    if (is_ip_literal(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    } else {
        // A `*` in a certificate's name must stand for a whole label; a pattern such as `w*` is
        // not accepted.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1 &&
                SSL_set_tlsext_host_name(raw, host.c_str()) == 1;
    }
    // Going on without the name set would accept a certificate issued to any other host, as long
    // as it leads to an anchor.
    if (!named) return std::unexpected(HttpError::tls(fmt::format("{}: {}", host, engine_text())));
    auto stream = std::make_unique<SecureStream>(std::move(socket), std::move(*config), ssl.release());
    if (auto shaken = stream->handshake(control); !shaken) return std::unexpected(shaken.error());
    return stream;
}

}  // namespace detail

// Takes over `fd`, which is closed on failure too. It must be connected and non-blocking, because
// a blocking read would hold up the timeout and cancel checks.
std::expected<std::unique_ptr<Stream>, HttpError> secure_socket(int fd, const std::string& host,
                                                                const RequestControl& control) {
    return detail::secure_stream(detail::Socket(fd), host, control);
}

}  // namespace zorva::fetch::http
