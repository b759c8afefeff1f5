/*
 * Serves test pages over HTTP and HTTPS on one loopback port, inside the event loop of the thread
 * that owns it. The listener turns each connection into a QSslSocket, whose first byte decides
 * between TLS and plain text; input then collects in a buffer per connection, from which
 * processBuffered() takes complete requests. Each is logged, signalled, given to its route's
 * handler and either sent or held until release(). Handlers and slots may call back into the
 * server, so socket entries are looked up again after they ran. start() must succeed before a port
 * or certificate exists.
 */
#include "unTestServer.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

#include <exception>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A client that sends more head than this is broken; don't buffer it forever.
constexpr qsizetype MaxHeadBytes = 64 * 1024;
// 67108864 bytes, checked against the announced Content-Length, so a larger body is refused before
// it is collected.
constexpr qint64 MaxBodyBytes = 64 * 1024 * 1024;
// RSA key generation is quick, but a loaded CI box can be slow to start processes.
constexpr int OpensslTimeoutMs = 60'000;
// The first byte of a TLS connection's opening record. An HTTP request begins with a letter of its
// method or a stray line break, so the two cannot be confused.
constexpr char TlsHandshakeRecord = 0x16;

// Hands out every connection as a QSslSocket still in plain mode, so the first bytes can
// decide whether it becomes a TLS connection.
class TSslListener final : public QTcpServer
{
    Q_DISABLE_COPY_MOVE(TSslListener)

public:
    explicit TSslListener(QObject *parent) : QTcpServer(parent) {}

protected:
    // The base class would create a plain QTcpSocket, which cannot switch to TLS later. A socket
    // not passed to addPendingConnection() would never come out of nextPendingConnection(). As
    // children of the listener, the sockets are deleted with it.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

// A finished answer waiting for release(). Its bytes are fixed when it is held, so replacing the
// route later does not change them. The QPointer turns null if the socket is deleted first.
struct THeld
{
    QPointer<QSslSocket> socket;
    QByteArray bytes;
    bool close = false;
};

// Header names and tokens compare without regard to ASCII case. The lengths must agree first, so
// that a prefix such as "Host" does not match "Hostname".
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

// With repeated headers the first one wins. An absent header and one with an empty value both give
// an empty result; hasHeader() tells them apart.
QByteArray headerValue(const TTestHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return {};
}

bool hasHeader(const TTestHeaders &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (sameName(header.first, name))
            return true;
    }
    return false;
}

// Connection headers are comma separated token lists ("keep-alive, Upgrade").
bool hasToken(const QByteArray &list, QByteArrayView token)
{
    // "keep-alive, close" splits into "keep-alive" and " close", hence the trimming. An empty
    // header gives one empty item, which matches no token.
    const QList<QByteArray> tokens = list.split(',');
    for (const QByteArray &item : tokens) {
        if (sameName(item.trimmed(), token))
            return true;
    }
    return false;
}

// Cuts at the first question mark: "/log?x=1&y=two" becomes "/log". Routes, held answers and path
// counts all rely on this form.
QString stripQuery(const QString &path)
{
    const qsizetype query = path.indexOf(u'?');
    return query < 0 ? path : path.left(query);
}

// Used when a response brings no reason of its own. A status not listed still gets a well-formed
// status line, with "Unknown".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return QByteArrayLiteral("Continue");
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 204:
        return QByteArrayLiteral("No Content");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 303:
        return QByteArrayLiteral("See Other");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 307:
        return QByteArrayLiteral("Temporary Redirect");
    case 308:
        return QByteArrayLiteral("Permanent Redirect");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 410:
        return QByteArrayLiteral("Gone");
    case 413:
        return QByteArrayLiteral("Content Too Large");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 501:
        return QByteArrayLiteral("Not Implemented");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    default:
        return QByteArrayLiteral("Unknown");
    }
}

// The detail can be the path a client asked for, so it is escaped before it goes into the HTML.
TTestResponse htmlError(int status, const QString &detail)
{
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    TTestResponse response = TTestResponse::page(
        QByteArrayLiteral("<!DOCTYPE html><html><head><title>") + title +
        QByteArrayLiteral("</title></head><body><h1>") + title + QByteArrayLiteral("</h1><p>") +
        detail.toHtmlEscaped().toUtf8() + QByteArrayLiteral("</p></body></html>\n"));
    response.status = status;
    return response;
}

// Turns a response into the exact bytes to send. The close flag only writes the header; the actual
// closing is up to send(), so callers must give both the same decision.
QByteArray serialize(const TTestResponse &response, bool headRequest, bool close,
                     bool announceKeepAlive)
{
    // Interim answers (1xx), 204 and 304 have no body in HTTP. A client would read any bytes sent
    // after their head as the start of the next answer.
    const bool bodyAllowed =
        response.status >= 200 && response.status != 204 && response.status != 304;
    QByteArray out = QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(response.status) + ' ' +
                     (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) +
                     QByteArrayLiteral("\r\n");
    for (const auto &[name, value] : response.headers)
        out += name + QByteArrayLiteral(": ") + value + QByteArrayLiteral("\r\n");
    // Keep-alive only works if the client can tell where the body ends.
    if (bodyAllowed && !hasHeader(response.headers, "Content-Length"))
        out += QByteArrayLiteral("Content-Length: ") + QByteArray::number(response.body.size()) +
               QByteArrayLiteral("\r\n");
    // A Connection header set by the handler stays as it is. processBuffered() looks for "close"
    // in it, so the server's behaviour follows what was announced.
    if (!hasHeader(response.headers, "Connection")) {
        if (close)
            out += QByteArrayLiteral("Connection: close\r\n");
        else if (announceKeepAlive)
            out += QByteArrayLiteral("Connection: keep-alive\r\n");
    }
    out += QByteArrayLiteral("\r\n");
    // A HEAD answer keeps the Content-Length written above but leaves out the body itself.
    if (bodyAllowed && !headRequest)
        out += response.body;
    return out;
}

} // namespace

QByteArray TTestRequest::header(QByteArrayView name) const
{
    return headerValue(headers, name);
}

QString TTestRequest::pathWithoutQuery() const
{
    return stripQuery(path);
}

// Removes every header of that name, in any case, before appending, so one remains and it moves to
// the end of the list.
void TTestResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&name](const auto &header) { return sameName(header.first, name); });
    headers.append({name, value});
}

QByteArray TTestResponse::header(QByteArrayView name) const
{
    return headerValue(headers, name);
}

TTestResponse TTestResponse::page(const QByteArray &body, const QByteArray &contentType)
{
    TTestResponse response;
    response.body = body;
    response.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return response;
}

TTestResponse TTestResponse::redirect(const QByteArray &location, int status)
{
    TTestResponse response;
    response.status = status;
    response.headers.append({QByteArrayLiteral("Location"), location});
    return response;
}

// What the server knows about one socket. The entry lasts from acceptConnections() to
// onDisconnected(); a socket without an entry is ignored everywhere.
struct TTestServer::Connection
{
    // Stays Undecided until the first byte arrives, then changes once and for good.
    enum class Mode
    {
        Undecided,
        Plain,
        Tls
    };
    Mode mode = Mode::Undecided;
    // Bytes read but not yet used as a request: perhaps part of one, perhaps several in a row.
    QByteArray buffer;
    quint64 id = 0;
    // HTTP/1.1 answers in order: nothing after a held request may be answered before it.
    bool waitingForRelease = false;
    // Set once the last answer is on its way. Later input is read and thrown away, and no further
    // request is answered.
    bool closing = false;
};

struct TTestServer::Private
{
    QStringList hostNames;
    QString opensslProgram = u"openssl"_s;
    // QTemporaryDir deletes its folder when destroyed, so the key and certificate files go with
    // the server.
    std::unique_ptr<QTemporaryDir> certificateDir;
    QSslCertificate certificate;
    QSslKey key;
    TSslListener *listener = nullptr;
    // std::map: handlers may re-enter the server, so entries must not move.
    std::map<QSslSocket *, Connection> connections;
    // Looked up with the query cut off, so a path registered with a question mark in it would
    // never match.
    QHash<QString, Handler> routes;
    // Also keyed by the path without its query. Each list keeps the order of arrival, which
    // release() follows.
    QHash<QString, QList<THeld>> held;
    QList<TTestRequest> log;
    quint64 nextConnectionId = 1;
    // Accepted since the start or the last clear(). It does not go down when a connection ends.
    int connectionCount = 0;
};

TTestServer::TTestServer(const QStringList &hostNames, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // The list is never left empty, because the certificate's subject is made from its first name.
    d->hostNames = hostNames.isEmpty() ? QStringList{u"localhost"_s} : hostNames;
    d->listener = new TSslListener(this);
    connect(d->listener, &QTcpServer::newConnection, this, &TTestServer::acceptConnections);
}

TTestServer::~TTestServer()
{
    // The sockets die with the listener; they must not call back into a server whose
    // private part is about to go.
    d->listener->disconnect(this);
    for (const auto &entry : d->connections)
        entry.first->disconnect(this);
    // Deleted here rather than left to the QObject base, whose destructor runs only after d is
    // gone.
    delete d->listener;
}

// A second call while listening changes nothing. The certificate comes first, so if it fails the
// server never listens and port() stays 0.
bool TTestServer::start()
{
    if (d->listener->isListening())
        return true;
    if (!generateCertificate())
        return false;
    // Port 0 lets the system choose a free one, so servers running side by side don't collide.
    // Only the IPv4 loopback address is used, the same one url() writes.
    if (!d->listener->listen(QHostAddress::LocalHost, 0)) {
        qWarning().noquote() << "TTestServer: cannot listen on 127.0.0.1:"
                             << d->listener->errorString();
        return false;
    }
    return true;
}

bool TTestServer::isListening() const
{
    return d->listener->isListening();
}

quint16 TTestServer::port() const
{
    return d->listener->isListening() ? d->listener->serverPort() : 0;
}

QSslCertificate TTestServer::certificate() const
{
    return d->certificate;
}

// The path has to start with a slash, as it directly follows the port. Before start() the URL
// would carry port 0.
QUrl TTestServer::url(const QString &path, bool secure) const
{
    const QString scheme = secure ? u"https"_s : u"http"_s;
    return QUrl(QString(scheme + u"://127.0.0.1:"_s + QString::number(port()) + path));
}

// Read only while the certificate is made, so it must be called before start().
void TTestServer::setOpensslProgram(const QString &program)
{
    d->opensslProgram = program;
}

void TTestServer::route(const QString &path, Handler handler)
{
    d->routes.insert(path, std::move(handler));
}

void TTestServer::setPage(const QString &path, const QByteArray &body,
                          const QByteArray &contentType)
{
    // The response is built once and captured by value, so every request gets a copy of the same
    // page.
    route(path, [response = TTestResponse::page(body, contentType)](const TTestRequest &) {
        return response;
    });
}

void TTestServer::removeRoute(const QString &path)
{
    d->routes.remove(path);
}

// Sends the answers held for a path, oldest first, and returns how many went out. Those whose
// client has left are dropped and not counted. A query in the argument is ignored.
int TTestServer::release(const QString &path)
{
    // Taken out first: answering may run handlers that hold new responses for this path.
    const QList<THeld> held = d->held.take(stripQuery(path));
    int sent = 0;
    for (const THeld &entry : held) {
        QSslSocket *socket = entry.socket.data();
        if (!socket)
            continue;
        const auto it = d->connections.find(socket);
        if (it == d->connections.end() || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Has to be cleared before processBuffered(), which returns at once while it is set,
        // leaving the requests behind this one unanswered.
        it->second.waitingForRelease = false;
        send(socket, entry.bytes, entry.close);
        ++sent;
        // Requests that arrived during the hold are still in the buffer and bring no new
        // readyRead, so they must be taken up here.
        processBuffered(socket);
    }
    return sent;
}

int TTestServer::heldCount(const QString &path) const
{
    const QList<THeld> held = d->held.value(stripQuery(path));
    int count = 0;
    for (const THeld &entry : held) {
        if (entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    }
    return count;
}

QList<TTestRequest> TTestServer::requests() const
{
    return d->log;
}

// Given "/log" it finds "/log" and "/log?x=1"; given "/log?x=1" it finds just that full target.
QList<TTestRequest> TTestServer::requests(const QString &path) const
{
    const bool withQuery = path.contains(u'?');
    QList<TTestRequest> matching;
    for (const TTestRequest &request : std::as_const(d->log)) {
        if ((withQuery ? request.path : request.pathWithoutQuery()) == path)
            matching.append(request);
    }
    return matching;
}

int TTestServer::requestCount(const QString &path) const
{
    return int(requests(path).size());
}

int TTestServer::connectionCount() const
{
    return d->connectionCount;
}

// Forgets the log and the count only. Routes, held answers and open connections stay, and
// connection ids go on rising.
void TTestServer::clear()
{
    d->log.clear();
    d->connectionCount = 0;
}

// Has openssl write a self-signed certificate and its key into a temporary folder, then loads
// both. It blocks until the program ends, and each failure leaves a warning that says which step
// went wrong.
bool TTestServer::generateCertificate()
{
    if (!QSslSocket::supportsSsl()) {
        qWarning() << "TTestServer: Qt has no TLS backend, so HTTPS cannot be served";
        return false;
    }
    d->certificateDir = std::make_unique<QTemporaryDir>();
    if (!d->certificateDir->isValid()) {
        qWarning().noquote() << "TTestServer: no temporary folder for the certificate:"
                             << d->certificateDir->errorString();
        return false;
    }
    const QString certificatePath = d->certificateDir->filePath(u"cert.pem"_s);
    const QString keyPath = d->certificateDir->filePath(u"key.pem"_s);

    QStringList altNames;
    for (const QString &host : std::as_const(d->hostNames)) {
        const bool isAddress = !QHostAddress(host).isNull();
        altNames.append((isAddress ? u"IP:"_s : u"DNS:"_s) + host);
    }
    // url() names this address, so without the entry every HTTPS request would also report a host
    // name mismatch.
    if (!d->hostNames.contains(u"127.0.0.1"_s))
        altNames.append(u"IP:127.0.0.1"_s);

    QProcess openssl;
    // -x509 makes a self-signed certificate instead of a signing request, and -nodes leaves the
    // key unencrypted, so QSslKey can read it without a passphrase.
    openssl.start(d->opensslProgram,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-sha256"_s,
                   u"-days"_s, u"7"_s, u"-subj"_s, u"/CN="_s + d->hostNames.first(), u"-addext"_s,
                   u"subjectAltName="_s + altNames.join(u','), u"-keyout"_s, keyPath, u"-out"_s,
                   certificatePath});
    // With its input closed, openssl cannot sit waiting for an answer to a prompt.
    openssl.closeWriteChannel();
    const bool finished = openssl.waitForFinished(OpensslTimeoutMs);
    if (!finished || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        // If the program ran and merely returned an error, QProcess has no error of its own and
        // the exit code is the useful part. A failed start or a timeout is described by
        // errorString().
        const QString why = openssl.error() == QProcess::UnknownError
                                ? u"exit code %1"_s.arg(openssl.exitCode())
                                : openssl.errorString();
        if (openssl.state() != QProcess::NotRunning) {
            openssl.kill();
            openssl.waitForFinished();
        }
        qWarning().noquote() << u"TTestServer: openssl could not make the test certificate ("_s +
                                    d->opensslProgram + u", "_s + why + u"):"_s
                             << QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }

    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    if (certificateFile.open(QIODevice::ReadOnly))
        d->certificate = QSslCertificate(&certificateFile, QSsl::Pem);
    if (keyFile.open(QIODevice::ReadOnly))
        d->key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    // A file that could not be opened or parsed leaves a null object, so this one check covers
    // both.
    if (d->certificate.isNull() || d->key.isNull()) {
        qWarning().noquote() << "TTestServer: cannot read the certificate openssl made in"
                             << d->certificateDir->path();
        return false;
    }
    return true;
}

// One newConnection signal may stand for several waiting connections, so the loop runs until none
// is left.
void TTestServer::acceptConnections()
{
    while (QTcpSocket *pending = d->listener->nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(pending);
        if (!socket) {
            pending->abort();
            pending->deleteLater();
            continue;
        }
        Connection connection;
        connection.id = d->nextConnectionId++;
        // Must come before any call to onReadyRead(), which ignores sockets without an entry.
        d->connections.emplace(socket, std::move(connection));
        ++d->connectionCount;

        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QAbstractSocket::disconnected, this,
                [this, socket] { onDisconnected(socket); });
        // A failed handshake (a client refusing the certificate) may not end in disconnected().
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError) {
                    // abort() can itself emit disconnected() and so run onDisconnected(). The call
                    // below then finds no entry and returns; the socket is still there, as its
                    // deletion is deferred.
                    if (socket->state() == QAbstractSocket::ConnectedState)
                        socket->abort();
                    if (socket->state() == QAbstractSocket::UnconnectedState)
                        onDisconnected(socket);
                });
        // Data that came before readyRead was connected would not be signalled again, and the
        // request would wait for more input.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void TTestServer::onReadyRead(QSslSocket *socket)
{
    const auto it = d->connections.find(socket);
    if (it == d->connections.end())
        return;
    Connection &connection = it->second;
    if (connection.mode == Connection::Mode::Undecided) {
        // Peeking leaves the ClientHello in the socket for the handshake to read.
        char first = 0;
        // Without a byte to look at, the mode stays undecided until the next readyRead.
        if (socket->peek(&first, 1) != 1)
            return;
        if (first == TlsHandshakeRecord) {
            connection.mode = Connection::Mode::Tls;
            // Certificate and key have to be in place before the handshake starts. When it is
            // done, readyRead comes again with decrypted data, and the mode set above leads it
            // past this block to the buffer.
            socket->setLocalCertificate(d->certificate);
            socket->setPrivateKey(d->key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->startServerEncryption();
            return;
        }
        connection.mode = Connection::Mode::Plain;
    }
    if (connection.closing) {
        socket->readAll();
        return;
    }
    connection.buffer += socket->readAll();
    processBuffered(socket);
}

// Can be reached twice for one socket, from disconnected and from errorOccurred; the second time
// there is no entry and nothing happens. Answers still held for the socket go too, so heldCount()
// and release() no longer see them.
void TTestServer::onDisconnected(QSslSocket *socket)
{
    const auto it = d->connections.find(socket);
    if (it == d->connections.end())
        return;
    d->connections.erase(it);
    for (QList<THeld> &held : d->held)
        held.removeIf([socket](const THeld &entry) { return entry.socket == socket; });
    d->held.removeIf([](QHash<QString, QList<THeld>>::iterator entry) { return entry->isEmpty(); });
    // Deferred, because this runs inside one of the socket's own signals.
    socket->deleteLater();
}

// Answers the complete requests in the buffer one after another. It stops when the next is
// incomplete, an answer is held, the connection is closing or its entry is gone; new input or
// release() starts it again.
void TTestServer::processBuffered(QSslSocket *socket)
{
    for (;;) {
        // Looked up afresh each round: the handler and the signal may re-enter the server.
        const auto it = d->connections.find(socket);
        if (it == d->connections.end())
            return;
        Connection &connection = it->second;
        if (connection.waitingForRelease || connection.closing)
            return;

        // Stray line breaks between requests are allowed before a request line.
        while (connection.buffer.startsWith("\r\n"))
            connection.buffer.remove(0, 2);
        const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // The limit applies only while no blank line has come. A head still growing below it
            // just waits for more input.
            if (connection.buffer.size() > MaxHeadBytes)
                send(socket,
                     serialize(htmlError(431, u"Request head too large."_s), false, true, false),
                     true);
            return;
        }

        QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
        const auto fail = [this, socket](int status, const QString &why) {
            send(socket, serialize(htmlError(status, why), false, true, false), true);
        };
        // Exactly three parts are needed: "NONSENSE" gives one, while "PRI * HTTP/2.0" gives three
        // but fails on the version.
        if (requestLine.size() != 3 || requestLine.at(0).isEmpty() ||
            !requestLine.at(2).startsWith("HTTP/1.")) {
            fail(400, u"Malformed request line."_s);
            return;
        }

        TTestRequest request;
        request.method = requestLine.at(0);
        request.secure = connection.mode == Connection::Mode::Tls;
        request.connectionId = connection.id;
        for (const QByteArray &line : std::as_const(lines)) {
            const qsizetype colon = line.indexOf(':');
            // Refuses a line with no colon (-1) and one whose name is empty (0).
            if (colon <= 0) {
                fail(400, u"Malformed header line."_s);
                return;
            }
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }

        QByteArray target = requestLine.at(1);
        // Absolute form, as proxies get it: keep only what follows the authority.
        if (!target.startsWith('/') && target.contains("://")) {
            const qsizetype slash = target.indexOf('/', target.indexOf("://") + 3);
            target = slash < 0 ? QByteArrayLiteral("/") : target.mid(slash);
        }
        request.path = QString::fromUtf8(target);
        request.host = QString::fromUtf8(request.header("Host"));

        // Such a body does not end by Content-Length, so where the next request begins would be
        // unknown. Any value of this header is refused.
        if (!request.header("Transfer-Encoding").isEmpty()) {
            fail(501, u"Chunked request bodies are not supported."_s);
            return;
        }
        qint64 length = 0;
        const QByteArray lengthHeader = request.header("Content-Length");
        if (!lengthHeader.isEmpty()) {
            bool ok = false;
            length = lengthHeader.toLongLong(&ok);
            // Text that is no number, a value too big for 64 bits and a negative one give 400; a
            // readable number above MaxBodyBytes gives 413.
            if (!ok || length < 0 || length > MaxBodyBytes) {
                fail(ok && length > MaxBodyBytes ? 413 : 400, u"Bad Content-Length."_s);
                return;
            }
        }
        // With the head ending at 53 and a Content-Length of 11, the request takes 53 + 4 + 11 =
        // 68 bytes, the 4 being the blank line's. If fewer have come, nothing is removed and the
        // head is parsed again on the next read.
        const qsizetype total = headEnd + 4 + qsizetype(length);
        if (connection.buffer.size() < total)
            return;
        request.body = connection.buffer.mid(headEnd + 4, qsizetype(length));
        // Taken out before the signal and the handler run, since a nested call for this socket
        // would otherwise answer the same request twice. What remains belongs to the next request.
        connection.buffer.remove(0, total);

        const QByteArray connectionHeader = request.header("Connection");
        // HTTP/1.0 closes unless asked to keep the connection; later 1.x versions keep it unless
        // asked to close.
        const bool http10 = requestLine.at(2) == "HTTP/1.0";
        const bool keepAlive = http10 ? hasToken(connectionHeader, "keep-alive")
                                      : !hasToken(connectionHeader, "close");

        // Logged first, so slots and the handler already find the request in requests(). The
        // connection reference is not used from here on, as either of them may cause the entry to
        // be removed.
        d->log.append(request);
        emit requestReceived(request);
        const TTestResponse response = respond(request);
        const bool close = !keepAlive || hasToken(response.header("Connection"), "close");
        const QByteArray bytes =
            serialize(response, request.method == "HEAD", close, http10 && keepAlive);

        if (response.hold) {
            // The client may have gone while the handler ran. Nothing is held then, because no
            // later disconnect would clear it away.
            const auto current = d->connections.find(socket);
            if (current == d->connections.end())
                return;
            current->second.waitingForRelease = true;
            d->held[request.pathWithoutQuery()].append(THeld{socket, bytes, close});
            // Leaves later requests in the buffer, unlogged, until release() sends this answer.
            return;
        }
        send(socket, bytes, close);
    }
}

// Always gives a response: 404 without a route, 500 if the handler throws. Catching here keeps
// exceptions from travelling up through Qt's signal delivery, which does not support them.
TTestResponse TTestServer::respond(const TTestRequest &request)
{
    const auto route = d->routes.constFind(request.pathWithoutQuery());
    if (route == d->routes.cend())
        return htmlError(404, request.path);
    // A copy, so a handler may replace its own route while it runs.
    const Handler handler = route.value();
    try {
        return handler(request);
    } catch (const std::exception &error) {
        qWarning().noquote() << "TTestServer: handler for" << request.path
                             << "threw:" << QString::fromLocal8Bit(error.what());
    } catch (...) {
        qWarning().noquote() << "TTestServer: handler for" << request.path << "threw";
    }
    return htmlError(500, u"The handler failed."_s);
}

// Does nothing if the client has already left, so callers need not check. The write is only
// queued; the event loop sends it.
void TTestServer::send(QSslSocket *socket, const QByteArray &bytes, bool close)
{
    const auto it = d->connections.find(socket);
    if (it == d->connections.end() || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(bytes);
    if (close) {
        // Set before disconnectFromHost(), which may end the connection at once and remove the
        // entry that "it" points to.
        it->second.closing = true;
        it->second.buffer.clear();
        // Waits for the response to be written before closing.
        socket->disconnectFromHost();
    }
}
