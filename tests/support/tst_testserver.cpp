/*
 * Drives a running TTestServer over loopback sockets and checks what it answers, logs, counts and
 * holds back. The test code and the server share one thread, so a test must keep the event loop
 * turning while it waits; a plain blocking wait for an answer would stop the server too. Ordinary
 * HTTP and HTTPS exchanges go through QNetworkAccessManager, while raw bytes on a QTcpSocket serve
 * where exact wire format, pipelining or malformed input matters. Each test function and data row
 * gets a fresh server, so the exact log sizes and connection counts compared here start from zero.
 */
#include "unTestServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslError>
#include <QSslKey>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Generous: CI shares two cores with other builds.
constexpr int Timeout = 15'000;

// 27 bytes long. Expected lengths are taken from size(), so changing the text needs no second
// edit.
const QByteArray PageBody = QByteArrayLiteral("<!DOCTYPE html><p>hello</p>");
// The type a page gets when its caller names none. The server's own error pages are built the same
// way, so the 404 rows expect it too.
const QByteArray HtmlType = QByteArrayLiteral("text/html; charset=utf-8");

} // namespace

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the _data slots. The
// two members below are rebuilt around every run, so no route, log entry or open connection passes
// from one test to the next.
class TTestServerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startGivesPortAndCertificate();
    void startFailsWithoutOpenssl();

    void answers_data();
    void answers();
    void laterRouteReplacesEarlier();
    void throwingHandlerAnswers500();

    void requestLog_data();
    void requestLog();

    void keepAliveReusesConnection_data();
    void keepAliveReusesConnection();
    void pipelinedRequests_data();
    void pipelinedRequests();
    void closingExchanges_data();
    void closingExchanges();

    void heldResponse_data();
    void heldResponse();
    void heldResponseKeepsOrderOnItsConnection();
    void heldResponseDroppedWhenClientLeaves();

private:
    QNetworkReply *send(const QString &path, bool secure, const QByteArray &method = "GET",
                        const QByteArray &body = {}, const QByteArray &hostHeader = {});
    // Writes the bytes (in pieces of chunkSize, 0 for all at once) on a raw connection and
    // returns everything the server sent until it closed the connection.
    QByteArray exchangeUntilClosed(const QByteArray &bytes, int chunkSize = 0);

    std::unique_ptr<TTestServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Runs before every test function and again before every data row, but after the _data function. A
// data table therefore cannot ask m_server for its port.
void TTestServerTest::init()
{
    m_server = std::make_unique<TTestServer>(QStringList{u"alpha.test"_s, u"beta.test"_s});
    QVERIFY(m_server->start());
    m_server->setPage(u"/page"_s, PageBody);

    m_network = std::make_unique<QNetworkAccessManager>();
    // Nothing in the environment may send these requests elsewhere.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // With redirects followed automatically, the 302 row in answers() would end with the 200 of
    // /page and two log entries instead of one.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void TTestServerTest::cleanup()
{
    // The manager owns its replies, so they and the client connections go first, while the server
    // at the other end still exists.
    m_network.reset();
    m_server.reset();
}

// Starts a request and returns before any answer has come. Callers wait with a QTRY macro, which
// runs the event loop the server needs. The reply belongs to m_network and lives until cleanup(),
// so tests don't delete it.
QNetworkReply *TTestServerTest::send(const QString &path, bool secure, const QByteArray &method,
                                     const QByteArray &body, const QByteArray &hostHeader)
{
    QNetworkRequest request(m_server->url(path, secure));
    // Replaces the Host header only; the connection still goes to 127.0.0.1. This is how a request
    // arrives under a mapped name without any name lookup.
    if (!hostHeader.isEmpty())
        request.setRawHeader("Host", hostHeader);
    request.setRawHeader("X-Probe", "42");
    // QNAM only knows that a HEAD answer has no body when it sends the HEAD itself.
    QNetworkReply *reply = method == "HEAD"  ? m_network->head(request)
                           : method == "GET" ? m_network->get(request)
                                             : m_network->sendCustomRequest(request, method, body);
    // Only this exact self-signed certificate is accepted; a certificate that does not
    // name 127.0.0.1 would add a host name mismatch and fail the reply.
    if (secure)
        reply->ignoreSslErrors(
            {QSslError(QSslError::SelfSignedCertificate, m_server->certificate())});
    return reply;
}

// Works only for exchanges that end with the server closing, by a close token, HTTP/1.0 or an
// error answer. On a connection kept alive it would wait out the whole Timeout. Failures come back
// as text in the result, so the caller's comparison shows them beside whatever did arrive.
QByteArray TTestServerTest::exchangeUntilClosed(const QByteArray &bytes, int chunkSize)
{
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(u"127.0.0.1"_s, m_server->port());
    // This blocking wait succeeds although the server's code cannot run meanwhile: the system
    // completes connections to a listening port, and acceptConnections() picks the socket up once
    // events are processed.
    if (!socket.waitForConnected(Timeout))
        return QByteArrayLiteral("not connected: ") + socket.errorString().toUtf8();
    // For 20 bytes and a chunkSize of 7 the pieces are 7, 7 and 6 bytes, since mid() stops at the
    // end. Empty input would make the step 0, but then the loop below is not entered.
    const qsizetype step = chunkSize > 0 ? chunkSize : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        socket.write(bytes.mid(at, step));
        socket.flush();
        // Lets the server read each piece on its own.
        QCoreApplication::processEvents();
    }
    QByteArray received;
    // Waiting this way runs the event loop, and with it the server. Each check first collects what
    // has arrived, then looks whether the connection is gone.
    const bool closed = QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        Timeout);
    received += socket.readAll();
    // The marker makes a missing close visible: an exact comparison fails on it, and
    // closingExchanges() searches for this very text.
    if (!closed)
        received += QByteArrayLiteral("\n[server did not close the connection]");
    return received;
}

// Uses a server of its own, because the one from init() is already listening and the state before
// start() is checked too.
void TTestServerTest::startGivesPortAndCertificate()
{
    TTestServer server({u"one.test"_s, u"two.test"_s});
    QCOMPARE(server.port(), quint16(0));
    QVERIFY(!server.isListening());
    QVERIFY(server.start());
    QVERIFY(server.isListening());
    QVERIFY(server.port() != 0);
    QVERIFY(server.start()); // again: no second certificate, same port
    QCOMPARE(server.url(u"/a?b=c"_s, true),
             QUrl(u"https://127.0.0.1:%1/a?b=c"_s.arg(server.port())));

    const QSslCertificate certificate = server.certificate();
    QVERIFY(!certificate.isNull());
    QVERIFY(certificate.isSelfSigned());
    const auto names = certificate.subjectAlternativeNames();
    QCOMPARE(names.values(QSsl::DnsEntry).size(), 2);
    QVERIFY(names.contains(QSsl::DnsEntry, u"one.test"_s));
    QVERIFY(names.contains(QSsl::DnsEntry, u"two.test"_s));
    QVERIFY(names.contains(QSsl::IpAddressEntry, u"127.0.0.1"_s));
    QCOMPARE(certificate.publicKey().length(), 2048);
    QVERIFY(certificate.expiryDate() > QDateTime::currentDateTimeUtc());
}

// The program cannot be started, so start() gives up at the certificate and never listens. The
// expected warning has to be announced before start(); the test also fails if that warning does
// not come.
void TTestServerTest::startFailsWithoutOpenssl()
{
    TTestServer server;
    server.setOpensslProgram(u"/nonexistent/openssl"_s);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(u"openssl could not make the test certificate"_s));
    QVERIFY(!server.start());
    QVERIFY(!server.isListening());
    QCOMPARE(server.port(), quint16(0));
}

// An expected contentLength of -1 means no fixed number: answers() then compares the header with
// the size of the body received, or skips the check for 204. An empty contentType expects the
// header to be absent.
void TTestServerTest::answers_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("requestBody");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bodyContains");
    QTest::addColumn<int>("contentLength");

    const int pageLength = int(PageBody.size());
    // Five rows for each scheme, ten in all. Both schemes use the same port, so the pairs also
    // show that the server tells TLS from plain HTTP by itself.
    for (const bool secure : {false, true}) {
        const char *scheme = secure ? "https" : "http";
        QTest::addRow("%s page", scheme)
            << secure << QByteArray("GET") << u"/page"_s << QByteArray() << 200 << HtmlType
            << PageBody << pageLength;
        // The route is found as /page, while the log must still hold the full target with its
        // query and the undecoded %20.
        QTest::addRow("%s query is not part of the route", scheme)
            << secure << QByteArray("GET") << u"/page?x=1&y=%20"_s << QByteArray() << 200
            << HtmlType << PageBody << pageLength;
        QTest::addRow("%s handler status and type", scheme)
            << secure << QByteArray("GET") << u"/created"_s << QByteArray() << 201
            << QByteArray("text/plain") << QByteArray("made") << 4;
        QTest::addRow("%s unknown path", scheme)
            << secure << QByteArray("GET") << u"/missing"_s << QByteArray() << 404 << HtmlType
            << QByteArray("404 Not Found") << -1;
        // The blank line inside the body must not be taken for the end of a head. Its length is 7
        // + 4 + 4 = 15 bytes, and all 15 must come back.
        QTest::addRow("%s post body reaches the handler", scheme)
            << secure << QByteArray("POST") << u"/echo"_s << QByteArray("payload\r\n\r\nmore")
            << 200 << QByteArray("application/octet-stream") << QByteArray("payload\r\n\r\nmore")
            << 15;
    }
    QTest::newRow("favicon is not found")
        << false << QByteArray("GET") << u"/favicon.ico"_s << QByteArray() << 404 << HtmlType
        << QByteArray("/favicon.ico") << -1;
    // The length is that of the body a GET would get. The empty bodyContains matches anything, so
    // answers() checks separately that no body came.
    QTest::newRow("head has a length but no body")
        << false << QByteArray("HEAD") << u"/page"_s << QByteArray() << 200 << HtmlType
        << QByteArray() << pageLength;
    // A redirect has no body and no type, yet still says Content-Length: 0, so the client knows
    // the answer is complete.
    QTest::newRow("redirect") << false << QByteArray("GET") << u"/moved"_s << QByteArray() << 302
                              << QByteArray() << QByteArray() << 0;
    // A 204 answer carries neither a body nor a Content-Length, hence -1 here and the exception
    // for 204 in answers().
    QTest::newRow("no content") << false << QByteArray("DELETE") << u"/nothing"_s << QByteArray()
                                << 204 << QByteArray() << QByteArray() << -1;
}

// Registers the handlers the rows need, sends one request and checks the answer from the client's
// side, then the log from the server's side.
void TTestServerTest::answers()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, requestBody);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyContains);
    QFETCH(int, contentLength);

    m_server->route(u"/created"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page("made", "text/plain");
        response.status = 201;
        return response;
    });
    m_server->route(u"/echo"_s, [](const TTestRequest &request) {
        return TTestResponse::page(request.body, "application/octet-stream");
    });
    m_server->route(u"/moved"_s,
                    [](const TTestRequest &) { return TTestResponse::redirect("/page"); });
    m_server->route(u"/nothing"_s, [](const TTestRequest &) {
        TTestResponse response;
        response.status = 204;
        return response;
    });

    QNetworkReply *reply = send(path, secure, method, requestBody);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), Timeout);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // QNetworkReply reports 4xx and 5xx answers as errors, so only lower statuses can be held to
    // NoError. A redirect left unfollowed is not an error.
    if (status < 400)
        QCOMPARE(reply->error(), QNetworkReply::NoError);
    // rawHeader() gives an empty value for a missing header, which is what the redirect and 204
    // rows expect.
    QCOMPARE(reply->rawHeader("Content-Type"), contentType);
    const QByteArray body = reply->readAll();
    QVERIFY2(body.contains(bodyContains), body.constData());
    if (method == "HEAD")
        QVERIFY(body.isEmpty());
    if (contentLength >= 0)
        QCOMPARE(reply->rawHeader("Content-Length"), QByteArray::number(contentLength));
    else if (status != 204)
        QCOMPARE(reply->rawHeader("Content-Length"), QByteArray::number(body.size()));
    if (status == 302)
        QCOMPARE(reply->rawHeader("Location"), QByteArray("/page"));

    // Every answer, 404s included, is in the log.
    const QList<TTestRequest> logged = m_server->requests();
    // Exactly one entry also shows that the client neither repeated the request nor followed the
    // redirect.
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().method, method);
    QCOMPARE(logged.first().path, path);
    QCOMPARE(logged.first().secure, secure);
    QCOMPARE(logged.first().body, requestBody);
}

// init() has already set /page, so this replaces an existing route. A single removeRoute() then
// leads to 404: the earlier page does not come back from underneath.
void TTestServerTest::laterRouteReplacesEarlier()
{
    m_server->setPage(u"/page"_s, "second", "text/plain");
    QNetworkReply *replaced = send(u"/page"_s, false);
    QTRY_VERIFY_WITH_TIMEOUT(replaced->isFinished(), Timeout);
    QCOMPARE(replaced->readAll(), QByteArray("second"));
    QCOMPARE(replaced->rawHeader("Content-Type"), QByteArray("text/plain"));

    m_server->removeRoute(u"/page"_s);
    QNetworkReply *removed = send(u"/page"_s, false);
    QTRY_VERIFY_WITH_TIMEOUT(removed->isFinished(), Timeout);
    QCOMPARE(removed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

// The exception must become a 500 answer and a warning holding the text of what(), and the next
// request must be served as usual.
void TTestServerTest::throwingHandlerAnswers500()
{
    m_server->route(u"/throws"_s, [](const TTestRequest &) -> TTestResponse {
        throw std::runtime_error("broken handler");
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"broken handler"_s));
    QNetworkReply *failed = send(u"/throws"_s, false);
    QTRY_VERIFY_WITH_TIMEOUT(failed->isFinished(), Timeout);
    QCOMPARE(failed->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);

    // The server survives it.
    QNetworkReply *next = send(u"/page"_s, false);
    QTRY_VERIFY_WITH_TIMEOUT(next->isFinished(), Timeout);
    QCOMPARE(next->readAll(), PageBody);
}

// An empty expectedHost stands for the server's address and port, which requestLog() fills in
// because the port is unknown while this table is built.
void TTestServerTest::requestLog_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QByteArray>("hostHeader");
    QTest::addColumn<QString>("expectedHost");

    QTest::newRow("http, address as host") << false << QByteArray() << QString();
    QTest::newRow("http, mapped host") << false << QByteArray("alpha.test") << u"alpha.test"_s;
    QTest::newRow("https, address as host") << true << QByteArray() << QString();
    QTest::newRow("https, mapped host") << true << QByteArray("beta.test") << u"beta.test"_s;
}

void TTestServerTest::requestLog()
{
    QFETCH(bool, secure);
    QFETCH(QByteArray, hostHeader);
    QFETCH(QString, expectedHost);
    if (expectedHost.isEmpty())
        expectedHost = u"127.0.0.1:%1"_s.arg(m_server->port());

    // Has to exist before the request is sent, since a spy records only signals emitted after its
    // construction.
    QSignalSpy spy(m_server.get(), &TTestServer::requestReceived);
    const QString target = u"/log?x=1&y=two"_s;
    QNetworkReply *reply = send(target, secure, "GET", {}, hostHeader);
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), Timeout);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    QCOMPARE(spy.size(), 1);
    const auto signalled = spy.first().first().value<TTestRequest>();
    const QList<TTestRequest> logged = m_server->requests();
    QCOMPARE(logged.size(), 1);
    // The signal and the log must tell the same story, so both copies go through the same checks.
    for (const TTestRequest &request : {signalled, logged.first()}) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, target);
        QCOMPARE(request.pathWithoutQuery(), u"/log"_s);
        QCOMPARE(request.host, expectedHost);
        QCOMPARE(request.secure, secure);
        // Lookup ignores case, though the list checked next keeps the name spelled as it was sent.
        QCOMPARE(request.header("x-probe"), QByteArray("42"));
        QVERIFY(request.headers.contains(qMakePair(QByteArray("X-Probe"), QByteArray("42"))));
        QVERIFY(request.header("X-Absent").isEmpty());
    }

    // A path without a query counts requests with any query; one with a query must match the full
    // target. Prefixes don't count: /log?x=1 and /lo both give 0.
    QCOMPARE(m_server->requestCount(u"/log"_s), 1);
    QCOMPARE(m_server->requestCount(target), 1);
    QCOMPARE(m_server->requestCount(u"/log?x=1"_s), 0);
    QCOMPARE(m_server->requestCount(u"/lo"_s), 0);
    QCOMPARE(m_server->requests(u"/log"_s).size(), 1);

    // The count falls to 0 although the client's connection may still be open, because it counts
    // accepted connections since the last clear().
    m_server->clear();
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(m_server->requestCount(u"/log"_s), 0);
    QCOMPARE(m_server->connectionCount(), 0);
}

void TTestServerTest::keepAliveReusesConnection_data()
{
    QTest::addColumn<bool>("secure");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

// The second request starts only after the first has finished. Sent together, they could go out on
// two parallel connections and the count of 1 would fail.
void TTestServerTest::keepAliveReusesConnection()
{
    QFETCH(bool, secure);
    for (int round = 0; round < 2; ++round) {
        QNetworkReply *reply = send(u"/page"_s, secure);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), Timeout);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), PageBody);
    }
    const QList<TTestRequest> logged = m_server->requests();
    QCOMPARE(logged.size(), 2);
    QCOMPARE(logged.at(0).connectionId, logged.at(1).connectionId);
    QCOMPARE(m_server->connectionCount(), 1);
}

// Single bytes split the blank line after the head, the body and the request lines at every
// possible place; pieces of 7 mix the end of one request with the start of the next.
void TTestServerTest::pipelinedRequests_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::newRow("one write") << 0;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("odd pieces") << 7;
}

void TTestServerTest::pipelinedRequests()
{
    QFETCH(int, chunkSize);
    m_server->route(u"/echo"_s, [](const TTestRequest &request) {
        return TTestResponse::page(request.body, "text/plain");
    });
    // The body is 5 + 4 + 2 = 11 bytes with a blank line inside, and the next request line follows
    // without a line break. Only the Content-Length tells where it starts. The last request asks
    // to close, which ends the exchange.
    const QByteArray bytes = QByteArrayLiteral("POST /echo HTTP/1.1\r\nHost: a.test\r\n"
                                               "Content-Length: 11\r\n\r\nhello\r\n\r\nyo"
                                               "GET /page HTTP/1.1\r\nHost: a.test\r\n\r\n"
                                               "GET /page?last HTTP/1.1\r\nHost: a.test\r\n"
                                               "Connection: close\r\n\r\n");
    const QByteArray received = exchangeUntilClosed(bytes, chunkSize);

    // Compared byte for byte, so header order counts as well. Only the last answer has a
    // Connection header: staying open is the default in HTTP/1.1 and is not announced.
    const QByteArray expected =
        QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                          "\r\nhello\r\n\r\nyo") +
        QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: ") +
        QByteArray::number(PageBody.size()) + QByteArrayLiteral("\r\n\r\n") + PageBody +
        QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: ") +
        QByteArray::number(PageBody.size()) + QByteArrayLiteral("\r\nConnection: close\r\n\r\n") +
        PageBody;
    QCOMPARE(received, expected);

    const QList<TTestRequest> logged = m_server->requests();
    QCOMPARE(logged.size(), 3);
    QCOMPARE(logged.at(0).method, QByteArray("POST"));
    QCOMPARE(logged.at(0).body, QByteArray("hello\r\n\r\nyo"));
    QCOMPARE(logged.at(2).path, u"/page?last"_s);
    for (const TTestRequest &request : logged) {
        QCOMPARE(request.host, u"a.test"_s);
        QVERIFY(!request.secure);
        QCOMPARE(request.connectionId, logged.first().connectionId);
    }
}

// The logged column is 1 where a complete request reaches a route and 0 where the server refuses
// it while parsing, before anything is logged.
void TTestServerTest::closingExchanges_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<int>("logged");

    QTest::newRow("http/1.0 closes unless asked not to")
        << QByteArray("GET /page HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 200 OK\r\n") << 1;
    QTest::newRow("connection close")
        << QByteArray("GET /page HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK\r\n") << 1;
    QTest::newRow("absolute target")
        << QByteArray("GET http://a.test/page HTTP/1.1\r\nConnection: close\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK\r\n") << 1;
    QTest::newRow("malformed request line")
        << QByteArray("NONSENSE\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request\r\n") << 0;
    // Three parts, so the request line has the right shape and fails on its version alone. The
    // bytes after the blank line must not bring a second answer.
    QTest::newRow("not http/1") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")
                                << QByteArray("HTTP/1.1 400 Bad Request\r\n") << 0;
    QTest::newRow("malformed header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n")
                                      << QByteArray("HTTP/1.1 400 Bad Request\r\n") << 0;
    // -4 is a readable number but below zero, so it is a bad request rather than a body too large.
    QTest::newRow("bad content length")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\n")
        << QByteArray("HTTP/1.1 400 Bad Request\r\n") << 0;
    QTest::newRow("chunked upload")
        << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        << QByteArray("HTTP/1.1 501 Not Implemented\r\n") << 0;
    // 70 * 1024 = 71680 filler bytes pass the server's limit of 65536 for a head, and no blank
    // line ever ends it. The server must answer without waiting for one.
    QTest::newRow("endless head") << (QByteArray("GET / HTTP/1.1\r\nX-Long: ") +
                                      QByteArray(70 * 1024, 'a'))
                                  << QByteArray("HTTP/1.1 431 Request Header Fields Too Large\r\n")
                                  << 0;
}

// Besides the status line, each answer must announce the close and then carry it out. Rows that
// are logged must also end with the page itself.
void TTestServerTest::closingExchanges()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    QFETCH(int, logged);

    const QByteArray received = exchangeUntilClosed(request);
    QVERIFY2(received.startsWith(statusLine), received.left(200).constData());
    QVERIFY2(received.contains("\r\nConnection: close\r\n"), received.left(200).constData());
    QVERIFY(!received.contains("[server did not close the connection]"));
    QCOMPARE(m_server->requests().size(), logged);
    if (logged > 0)
        QVERIFY(received.endsWith(PageBody));
}

void TTestServerTest::heldResponse_data()
{
    QTest::addColumn<bool>("secure");
    QTest::newRow("http") << false;
    QTest::newRow("https") << true;
}

void TTestServerTest::heldResponse()
{
    QFETCH(bool, secure);
    m_server->route(u"/slow"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page("finally");
        response.hold = true;
        return response;
    });

    QNetworkReply *slow = send(u"/slow?id=1"_s, secure);
    // Logging and holding happen in one pass of the server with no return to the event loop
    // between them, so once the request is counted its answer is already held and needs no second
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(u"/slow"_s), 1, Timeout);
    QCOMPARE(m_server->heldCount(u"/slow"_s), 1);

    // Other connections are still served meanwhile.
    QNetworkReply *fast = send(u"/page"_s, secure);
    QTRY_VERIFY_WITH_TIMEOUT(fast->isFinished(), Timeout);
    QCOMPARE(fast->readAll(), PageBody);
    QVERIFY(!slow->isFinished());
    // Releasing a path with nothing held sends nothing and returns 0; the answer for /slow must
    // stay where it is.
    QCOMPARE(m_server->release(u"/other"_s), 0);
    QVERIFY(!slow->isFinished());

    // The query ?id=1 plays no part: answers are held under the path alone. A released answer
    // leaves the list, so the last release() below finds nothing more to send.
    QCOMPARE(m_server->release(u"/slow"_s), 1);
    QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), Timeout);
    QCOMPARE(slow->error(), QNetworkReply::NoError);
    QCOMPARE(slow->readAll(), QByteArray("finally"));
    QCOMPARE(m_server->heldCount(u"/slow"_s), 0);
    QCOMPARE(m_server->release(u"/slow"_s), 0);
}

// Needs a raw socket: QNetworkAccessManager would send the second request on another connection,
// where nothing is waiting in front of it.
void TTestServerTest::heldResponseKeepsOrderOnItsConnection()
{
    m_server->route(u"/slow"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page("slow", "text/plain");
        response.hold = true;
        return response;
    });
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, m_server->port());
    QVERIFY(socket.waitForConnected(Timeout));
    socket.write("GET /slow HTTP/1.1\r\nHost: a.test\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(u"/slow"_s), 1, Timeout);
    // Sent only now, so the server reads it while the first answer is held.
    socket.write("GET /page HTTP/1.1\r\nHost: a.test\r\nConnection: close\r\n\r\n");
    socket.flush();
    // A full exchange on another connection gives the server time to read the second request.
    QVERIFY(exchangeUntilClosed("GET /other HTTP/1.1\r\nConnection: close\r\n\r\n")
                .startsWith("HTTP/1.1 404"));
    // The request behind the held one must wait, or answers would come out of order.
    QCOMPARE(m_server->requestCount(u"/page"_s), 0);
    // Neither answer may have arrived, not even in part.
    QCOMPARE(socket.bytesAvailable(), qint64(0));

    QCOMPARE(m_server->release(u"/slow"_s), 1);
    // The second request asked to close, so a closed connection means both answers have gone out.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, Timeout);
    const QByteArray received = socket.readAll();
    // Searching with the blank line in front finds the start of the body, not some header text.
    // Its position is above 0 because a status line comes first.
    const qsizetype slowAt = received.indexOf("\r\n\r\nslow");
    const qsizetype pageAt = received.indexOf(PageBody);
    QVERIFY2(slowAt > 0 && pageAt > slowAt, received.constData());
    QCOMPARE(m_server->requestCount(u"/page"_s), 1);
}

// abort() closes the client's connection. The server learns of it only through the event loop, so
// the fall to 0 has to be waited for.
void TTestServerTest::heldResponseDroppedWhenClientLeaves()
{
    m_server->route(u"/slow"_s, [](const TTestRequest &) {
        TTestResponse response = TTestResponse::page("never");
        response.hold = true;
        return response;
    });
    QNetworkReply *slow = send(u"/slow"_s, false);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(u"/slow"_s), 1, Timeout);

    slow->abort();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(u"/slow"_s), 0, Timeout);
    QCOMPARE(m_server->release(u"/slow"_s), 0);
}

// QNetworkAccessManager and the sockets need an event loop but no windows, so a QCoreApplication
// is enough.
QTEST_GUILESS_MAIN(TTestServerTest)
#include "tst_testserver.moc"
