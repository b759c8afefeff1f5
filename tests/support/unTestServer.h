#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QSslSocket;

using TTestHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the server saw it.
struct TTestRequest
{
    QByteArray method;
    QString path; // request target as sent, query included
    QString host; // Host header as sent, port included if the client sent one
    bool secure = false;
    TTestHeaders headers;
    QByteArray body;
    // Lets tests prove that keep-alive reused a socket.
    quint64 connectionId = 0;

    // First value of a header, names compared case-insensitively; empty if absent.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] QString pathWithoutQuery() const;
};
Q_DECLARE_METATYPE(TTestRequest)

struct TTestResponse
{
    int status = 200;
    QByteArray reason; // left empty, the usual phrase for the status is sent
    TTestHeaders headers;
    QByteArray body;
    // Held responses go out only when the test calls TTestServer::release(), so a page
    // can be kept loading for as long as a test needs.
    bool hold = false;

    // Replaces any header of that name.
    void setHeader(const QByteArray &name, const QByteArray &value);
    [[nodiscard]] QByteArray header(QByteArrayView name) const;

    [[nodiscard]] static TTestResponse
    page(const QByteArray &body,
         const QByteArray &contentType = QByteArrayLiteral("text/html; charset=utf-8"));
    [[nodiscard]] static TTestResponse redirect(const QByteArray &location, int status = 302);
};

// HTTP/1.1 and HTTPS on one loopback port, so that a browser whose host names are all
// mapped to this port can use both schemes. The certificate is self-signed and made by the
// openssl tool at start(); clients have to accept it explicitly.
class TTestServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTestServer)

public:
    using Request = TTestRequest;
    using Response = TTestResponse;
    using Handler = std::function<TTestResponse(const TTestRequest &)>;

    // hostNames go into the certificate's subjectAltName next to 127.0.0.1;
    // with none given, "localhost" is used.
    explicit TTestServer(const QStringList &hostNames = {}, QObject *parent = nullptr);
    ~TTestServer() override;

    // Makes the certificate and starts listening on 127.0.0.1 at a port the OS picks.
    // Says why with qWarning() and returns false on failure; true if already listening.
    [[nodiscard]] bool start();
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QSslCertificate certificate() const;
    // http(s)://127.0.0.1:port/path, for clients that are not given a host mapping.
    [[nodiscard]] QUrl url(const QString &path, bool secure = false) const;

    // Before start(): which openssl binary to run (default: "openssl" from PATH).
    void setOpensslProgram(const QString &program);

    // Routes match the path without its query. A later route for a path replaces
    // the earlier one. Unrouted paths, /favicon.ico included, get a 404 page.
    void route(const QString &path, Handler handler);
    void setPage(const QString &path, const QByteArray &body,
                 const QByteArray &contentType = QByteArrayLiteral("text/html; charset=utf-8"));
    void removeRoute(const QString &path);

    // Sends the responses held for this path (query ignored), oldest first, and returns how
    // many went out. Responses whose client has gone are dropped, not counted.
    int release(const QString &path);
    // Held responses for this path whose client is still connected: drops to zero
    // when the client gives up, which is how a test sees that a load was stopped.
    [[nodiscard]] int heldCount(const QString &path) const;

    [[nodiscard]] QList<TTestRequest> requests() const;
    // A path with '?' matches the full target, one without matches the path alone,
    // whatever query the request had.
    [[nodiscard]] QList<TTestRequest> requests(const QString &path) const;
    [[nodiscard]] int requestCount(const QString &path) const;
    // Connections accepted so far, plain and TLS alike.
    [[nodiscard]] int connectionCount() const;
    // Forgets the logged requests and the connection count; routes and held responses stay.
    void clear();

Q_SIGNALS:
    void requestReceived(const TTestRequest &request);

private:
    struct Private;
    struct Connection;

    void acceptConnections();
    void onReadyRead(QSslSocket *socket);
    void onDisconnected(QSslSocket *socket);
    void processBuffered(QSslSocket *socket);
    bool generateCertificate();
    TTestResponse respond(const TTestRequest &request);
    void send(QSslSocket *socket, const QByteArray &bytes, bool close);

    std::unique_ptr<Private> d;
};
