#include "update/networkfetcher.h"

#include "foldersnapshot.h"
#include "support/tempfolder.h"
#include "testhttpserver.h"

#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>

using Status = FetchResult::Status;
using Answer = TestHttpServer::Answer;

static void PrintTo(Status status, std::ostream *os)
{
    static const char *const names[] = {"Ok",       "NotModified", "BadAddress", "NetworkError",
                                        "HttpError", "TimedOut",   "TooSlow",    "Incomplete",
                                        "TooLarge",  "WriteFailed", "Busy",      "Cancelled"};
    *os << names[int(status)];
}

namespace {

// Short enough for the tests; the program waits 30 s for both.
NetworkFetcher::Settings testSettings()
{
    NetworkFetcher::Settings settings;
    settings.stallTimeout = std::chrono::milliseconds(1000);
    settings.rateWindow = std::chrono::milliseconds(1500);
    settings.minBytesPerSecond = 2000;
    return settings;
}

// A certificate for 127.0.0.1 and its key, made for these tests alone and valid
// from 2000 to 2999. The tests trust it while they run.
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBUDCB9qADAgECAhR180Szzv0ApNYsx/zQR7d3lxo2NDAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjk5OTEyMzEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABPYOLgrcc5ZFErquFkEcp6kaVrI5xZAZwGBJRIj6PKrltpu9GAyVyjlY
i1oQxdKI4EjJDd1i6K2nC1gea0SltBCjJDAiMA8GA1UdEQQIMAaHBH8AAAEwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA/WlXNIstOHxBEfu1LJQX
7mVXZjaU2I7sJsg2nMU4418CIQD958FD68jR6BennTVgrlKBAEQa9IWwWfn/aw1n
u4Jq9A==
-----END CERTIFICATE-----
)";
const char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg2GZyMEW4drjARCSP
jE4hsxLZZMpzcY6eOQz1jYJQMlehRANCAAT2Di4K3HOWRRK6rhZBHKepGlayOcWQ
GcBgSUSI+jyq5babvRgMlco5WItaEMXSiOBIyQ3dYuitpwtYHmtEpbQQ
-----END PRIVATE KEY-----
)";

const QByteArray kBody = QByteArray("PK\x03\x04 pretend archive ") + QByteArray(100000, 'z');

struct FetchRow
{
    const char *label;
    QList<Answer> answers = {};  // for "/file" on both servers
    // A path on the plain server, the TLS one when `tls` is set; or a whole address.
    QString target = QStringLiteral("/file");
    bool tls = false;
    Status expected = Status::Ok;
    int httpStatus = 200;
    qint64 maxBytes = qint64(1) << 30;
    QByteArray body = kBody;  // what arrives from a successful fetch
    QByteArray ifNoneMatch = {};
    QDateTime ifModifiedSince = {};
    QByteArray etag = {};     // the validator the result carries
};

void PrintTo(const FetchRow &row, std::ostream *os)
{
    *os << row.label;
}

// A plain HTTP server and a TLS one, whose certificate the fetcher trusts.
class Fetch : public ::testing::TestWithParam<FetchRow>
{
protected:
    static QSslConfiguration serverTls()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
        tls.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
        return tls;
    }

    Fetch()
    {
        QSslConfiguration trusting = m_saved;
        trusting.addCaCertificate(QSslCertificate(QByteArray(kCertificate)));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~Fetch() override { QSslConfiguration::setDefaultConfiguration(m_saved); }

    const QSslConfiguration m_saved = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration m_tls = serverTls();
    TestHttpServer server;
    TestHttpServer secure{&m_tls};
    TempFolder folder;
};

// The same answers, fetched once into a file that holds older bytes and once
// into memory. A failure leaves the file whole and no debris beside it.
TEST_P(Fetch, ToFileAndToMemory)
{
    const FetchRow &row = GetParam();
    server.route("/loop", {Answer::redirect("/loop")});
    server.route("/moved", {Answer::redirect("/file")});
    secure.route("/moved", {Answer::redirect("/file")});
    secure.route("/insecure", {Answer::redirect(server.url("/file").toLatin1())});
    const QUrl url(row.target.startsWith(u'/') ? (row.tls ? secure : server).url(row.target.toLatin1()) : row.target);
    NetworkFetcher fetcher(testSettings());

    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "to a file" : "to memory");
        server.route("/file", row.answers);
        secure.route("/file", row.answers);
        folder.write(QStringLiteral("tempor.zip"), "old bytes of an earlier archive");
        qint64 progressed = 0;
        const FetchRequest request{url, toFile ? folder.file(QStringLiteral("tempor.zip")) : QString(), row.maxBytes,
                                   row.ifNoneMatch, row.ifModifiedSince,
                                   [&](qint64 received, qint64) { progressed = received; }};

        const FetchResult result = fetcher.fetch(request);

        EXPECT_EQ(result.status, row.expected) << result.errorText.toStdString();
        EXPECT_EQ(result.httpStatus, row.httpStatus);
        EXPECT_EQ(result.etag, row.etag);
        const QByteArray onDisk = folder.read(QStringLiteral("tempor.zip"));
        if (row.expected == Status::Ok) {
            EXPECT_TRUE(result.errorText.isEmpty());
            EXPECT_EQ(result.bytesReceived, row.body.size());
            EXPECT_EQ(progressed, row.body.size());
            EXPECT_TRUE((toFile ? onDisk : result.body) == row.body);
            EXPECT_EQ(result.savedTo, request.saveTo);
        } else if (row.expected == Status::NotModified) {
            EXPECT_TRUE(result.body.isEmpty());
            EXPECT_TRUE(result.savedTo.isEmpty());
        } else {
            EXPECT_FALSE(result.errorText.isEmpty());
            EXPECT_TRUE(result.body.isEmpty());
            EXPECT_TRUE(result.savedTo.isEmpty());
        }
        if (!toFile || row.expected != Status::Ok) {
            EXPECT_EQ(onDisk, QByteArray("old bytes of an earlier archive"));
        }
        EXPECT_EQ(snapshot(folder.path()).keys(), QStringList{QStringLiteral("tempor.zip")});
    }
    if (row.tls) {
        EXPECT_EQ(server.hits("/file"), 0) << "nothing is asked of the plain server";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Fetch,
    ::testing::Values(
        FetchRow{.label = "whole body", .answers = {Answer::ok(kBody)}},
        FetchRow{.label = "empty body", .answers = {Answer::ok({})}, .body = {}},
        FetchRow{.label = "body ended by closing, no length", .answers = {Answer::withoutLength(kBody)}},
        FetchRow{.label = "one redirect", .answers = {Answer::ok(kBody)}, .target = QStringLiteral("/moved")},
        FetchRow{.label = "over https", .answers = {Answer::ok(kBody)}, .tls = true},
        FetchRow{.label = "redirect within https", .answers = {Answer::ok(kBody)}, .target = QStringLiteral("/moved"),
                 .tls = true},
        // It would hand the body to anyone on the way: the fetch fails before
        // the http address is asked.
        FetchRow{.label = "https redirected to http", .answers = {Answer::ok(kBody)},
                 .target = QStringLiteral("/insecure"), .tls = true, .expected = Status::NetworkError, .httpStatus = 302},
        FetchRow{.label = "not found with an error page", .answers = {Answer::error(404, "<html>Not Found</html>")},
                 .expected = Status::HttpError, .httpStatus = 404},
        FetchRow{.label = "server error without a body", .answers = {Answer::error(500, {})},
                 .expected = Status::HttpError, .httpStatus = 500},
        FetchRow{.label = "body cut short", .answers = {Answer::truncated(kBody, 5000)}, .expected = Status::Incomplete},
        FetchRow{.label = "stalls in the body", .answers = {Answer::stall(kBody, 5000)}, .expected = Status::TimedOut},
        // A byte every 20 ms never stalls, and would take over half an hour.
        FetchRow{.label = "drips", .answers = {Answer::drip(kBody)}, .expected = Status::TooSlow},
        FetchRow{.label = "unchanged since the entity tag", .answers = {Answer::tagged(kBody, "\"v1\"")},
                 .expected = Status::NotModified, .httpStatus = 304, .ifNoneMatch = "\"v1\"", .etag = "\"v1\""},
        FetchRow{.label = "unchanged since the date",
                 .answers = {Answer::tagged(kBody, {}, "Sat, 01 Jan 2000 10:00:00 GMT")},
                 .expected = Status::NotModified, .httpStatus = 304,
                 .ifModifiedSince = QDateTime(QDate(2000, 1, 1), QTime(10, 0), Qt::UTC)},
        FetchRow{.label = "changed since the entity tag", .answers = {Answer::tagged(kBody, "\"v2\"")},
                 .ifNoneMatch = "\"v1\"", .etag = "\"v2\""},
        FetchRow{.label = "never answers", .answers = {Answer::silent()}, .expected = Status::TimedOut, .httpStatus = 0},
        FetchRow{.label = "redirect loop", .target = QStringLiteral("/loop"), .expected = Status::NetworkError,
                 .httpStatus = 302},
        FetchRow{.label = "announced length over the cap", .answers = {Answer::ok(kBody)}, .expected = Status::TooLarge,
                 .maxBytes = 1000},
        FetchRow{.label = "unannounced length over the cap", .answers = {Answer::withoutLength(kBody)},
                 .expected = Status::TooLarge, .maxBytes = 1000},
        FetchRow{.label = "nobody listens",
                 .target = QStringLiteral("http://127.0.0.1:%1/file").arg(TestHttpServer::closedPort()),
                 .expected = Status::NetworkError, .httpStatus = 0},
        FetchRow{.label = "local file", .target = QStringLiteral("file:///etc/hostname"), .expected = Status::BadAddress,
                 .httpStatus = 0},
        FetchRow{.label = "no host", .target = QStringLiteral("http:///file"), .expected = Status::BadAddress,
                 .httpStatus = 0},
        FetchRow{.label = "not an address", .target = QStringLiteral("mods.dat"), .expected = Status::BadAddress,
                 .httpStatus = 0}));

// A timer fires inside the fetch's event loop, as a tray click or a progress
// dialog's Cancel would.
TEST(FetchReentry, AFetchStartedWhileOneRunsIsTurnedAwayAndCancelEndsIt)
{
    TestHttpServer server;
    server.route("/slow", {Answer::stall(kBody, 5000)});
    server.route("/file", {Answer::ok("quick")});
    NetworkFetcher fetcher(testSettings());
    TempFolder folder;
    folder.write(QStringLiteral("tempor.zip"), "old");
    FetchResult inner;
    QTimer::singleShot(50, [&] {
        inner = fetcher.fetch({QUrl(server.url("/file")), QString(), 1 << 20});
        fetcher.cancel();
    });

    const FetchResult outer = fetcher.fetch({QUrl(server.url("/slow")), folder.file(QStringLiteral("tempor.zip"))});

    EXPECT_EQ(inner.status, Status::Busy);
    EXPECT_EQ(server.hits("/file"), 0);
    EXPECT_EQ(outer.status, Status::Cancelled);
    EXPECT_EQ(snapshot(folder.path()), (FolderSnapshot{{QStringLiteral("tempor.zip"), "old"}}));
    EXPECT_TRUE(fetcher.fetch({QUrl(server.url("/file")), QString(), 1 << 20}).ok()) << "usable again afterwards";
}

} // namespace
