#include "update/networkfetcher.h"
#include "update/routingfetcher.h"
#include "update/sitefolderfetcher.h"

#include "support/tempfolder.h"
#include "testhttpserver.h"
#include "updatetest.h"

#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Status = FetchResult::Status;
using Answer = TestHttpServer::Answer;

namespace {

// Short enough for the tests; the program waits 30 s for both.
const NetworkFetcher::Settings kQuick{.stallTimeout = 1000ms, .rateWindow = 1500ms, .minBytesPerSecond = 2000};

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

FetchRequest get(const QString &url, const QString &saveTo = {})
{
    FetchRequest request;
    request.url = QUrl(url);
    request.saveTo = saveTo;
    return request;
}

const QByteArray kBody = QByteArray("PK\x03\x04 pretend archive ") + QByteArray(100000, 'z');
const QByteArray kOld = "old bytes of an earlier archive";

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
    QByteArray etag = {};  // the validator the result carries
};

void PrintTo(const FetchRow &row, std::ostream *os) { *os << row.label; }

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
    const bool ok = row.expected == Status::Ok;
    NetworkFetcher fetcher(kQuick);

    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "to a file" : "to memory");
        server.route("/file", row.answers);
        secure.route("/file", row.answers);
        folder.write(QStringLiteral("tempor.zip"), kOld);
        qint64 progressed = 0;
        const FetchRequest request{url, toFile ? folder.file(QStringLiteral("tempor.zip")) : QString(), row.maxBytes,
                                   row.ifNoneMatch, row.ifModifiedSince,
                                   [&](qint64 received, qint64) { progressed = received; }};

        const FetchResult result = fetcher.fetch(request);

        EXPECT_EQ(result.status, row.expected) << result.errorText.toStdString();
        EXPECT_EQ(result.httpStatus, row.httpStatus);
        EXPECT_EQ(result.etag, row.etag);
        EXPECT_EQ(result.errorText.isEmpty(), ok || row.expected == Status::NotModified);
        EXPECT_EQ(result.savedTo, ok ? request.saveTo : QString());
        EXPECT_TRUE(result.body == (ok && !toFile ? row.body : QByteArray()));
        EXPECT_TRUE(folder.read(QStringLiteral("tempor.zip")) == (ok && toFile ? row.body : kOld));
        EXPECT_EQ(snapshot(folder.path()).keys(), QStringList{QStringLiteral("tempor.zip")});
        if (ok) {
            EXPECT_EQ(result.bytesReceived, row.body.size());
            EXPECT_EQ(progressed, row.body.size());
        }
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
    NetworkFetcher fetcher(kQuick);
    TempFolder folder;
    folder.write(QStringLiteral("tempor.zip"), kOld);
    FetchResult inner;
    QTimer::singleShot(50, [&] {
        inner = fetcher.fetch(get(server.url("/file")));
        fetcher.cancel();
    });

    const FetchResult outer = fetcher.fetch(get(server.url("/slow"), folder.file(QStringLiteral("tempor.zip"))));

    EXPECT_EQ(inner.status, Status::Busy);
    EXPECT_EQ(server.hits("/file"), 0);
    EXPECT_EQ(outer.status, Status::Cancelled);
    EXPECT_EQ(snapshot(folder.path()), (FolderSnapshot{{QStringLiteral("tempor.zip"), kOld}}));
    EXPECT_TRUE(fetcher.fetch(get(server.url("/file"))).ok()) << "usable again afterwards";
}

const QByteArray kPage = "<html>gloom</html>";
const QString kPageUrl = u"kestrelmoor://list/kestrelmoor/modlist/mods/gloom.htm"_s;
const QString kBigUrl = u"kestrelmoor://list/kestrelmoor/modlist/big.zip"_s;

// A site folder with a page, a large archive, and a secret outside it.
class SiteFetch : public ::testing::Test
{
protected:
    SiteFetch()
    {
        site.write(u"site/kestrelmoor/modlist/mods/gloom.htm"_s, kPage);
        site.write(u"site/kestrelmoor/modlist/big.zip"_s, QByteArray(3 << 20, 'z'));
        site.write(u"secret.txt"_s, "secret");
        download.write(u"tempor.zip"_s, kOld);
    }

    FetchRequest toFile(const QString &url) const { return get(url, download.file(u"tempor.zip"_s)); }

    TempFolder site;
    TempFolder download;
    SiteFolderFetcher fetcher{site.file(u"site"_s)};
};

// The page fetched whole, into a file and into memory, then asked for again
// as a web server is asked: a failure or an unchanged file leaves the target
// file as it was, and a failure says why.
TEST_F(SiteFetch, AnswersAsAWebServerWould)
{
    const FetchResult first = fetcher.fetch(toFile(kPageUrl));
    ASSERT_EQ(first.status, Status::Ok) << first.errorText.toStdString();
    EXPECT_EQ(download.read(u"tempor.zip"_s), kPage);
    EXPECT_EQ(first.bytesReceived, kPage.size());
    EXPECT_FALSE(first.etag.isEmpty());
    EXPECT_EQ(first.lastModified.toSecsSinceEpoch(),
              QFileInfo(site.file(u"site/kestrelmoor/modlist/mods/gloom.htm"_s)).lastModified().toSecsSinceEpoch());
    const FetchResult kept = fetcher.fetch(get(kPageUrl));
    EXPECT_EQ(kept.body, kPage);
    EXPECT_EQ(kept.etag, first.etag) << "the same file, the same tag";

    const QDateTime modified = first.lastModified;
    const struct
    {
        const char *label;
        QString url;
        QByteArray ifNoneMatch;
        QDateTime ifModifiedSince;
        Status status;
        int httpStatus;
        qint64 maxBytes = qint64(1) << 30;
        QString saveTo = u"tempor.zip"_s;
    } rows[] = {
        {"the same tag", kPageUrl, first.etag, {}, Status::NotModified, 304},
        {"the tag, weak, in a list", kPageUrl, "\"other\", W/" + first.etag, {}, Status::NotModified, 304},
        {"any tag", kPageUrl, "*", {}, Status::NotModified, 304},
        {"another tag", kPageUrl, "\"0-0\"", {}, Status::Ok, 200},
        {"the tag decides before the date", kPageUrl, "\"0-0\"", modified.addDays(1), Status::Ok, 200},
        {"modified since an earlier time", kPageUrl, {}, modified.addSecs(-1), Status::Ok, 200},
        {"not modified since then", kPageUrl, {}, modified, Status::NotModified, 304},
        {"nor since later", kPageUrl, {}, modified.addDays(1), Status::NotModified, 304},
        {"missing file", u"kestrelmoor://list/kestrelmoor/modlist/none.zip"_s, {}, {}, Status::HttpError, 404},
        {"outside the folder", u"kestrelmoor://list/kestrelmoor/%2e%2e/%2e%2e/secret.txt"_s, {}, {}, Status::HttpError, 403},
        {"a web address", u"http://list/kestrelmoor/modlist/mods/gloom.htm"_s, {}, {}, Status::BadAddress, 0},
        {"longer than the cap", kPageUrl, {}, {}, Status::TooLarge, 200, 10},
        {"target cannot be written", kPageUrl, {}, {}, Status::WriteFailed, 200, qint64(1) << 30, u"missing/tempor.zip"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        download.write(u"tempor.zip"_s, kOld);
        const FetchRequest request{QUrl(row.url), download.file(row.saveTo), row.maxBytes, row.ifNoneMatch, row.ifModifiedSince, {}};
        const FetchResult result = fetcher.fetch(request);
        const bool answered = row.status == Status::Ok || row.status == Status::NotModified;
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.httpStatus, row.httpStatus);
        EXPECT_EQ(result.errorText.isEmpty(), answered);
        EXPECT_EQ(result.etag, answered ? first.etag : QByteArray());
        EXPECT_EQ(result.savedTo, row.status == Status::Ok ? request.saveTo : QString());
        EXPECT_EQ(snapshot(download.path()), (FolderSnapshot{{u"tempor.zip"_s, row.status == Status::Ok ? kPage : kOld}}));
    }

    // A new file under the same name gets a new tag, so the old tag fetches it,
    // in chunks whose progress counts up to its size.
    site.write(u"site/kestrelmoor/modlist/mods/gloom.htm"_s, QByteArray(3 << 20, 'n'));
    FetchRequest again = toFile(kPageUrl);
    again.ifNoneMatch = first.etag;
    QList<std::pair<qint64, qint64>> reports;
    again.progress = [&](qint64 received, qint64 total) { reports.append({received, total}); };
    const FetchResult changed = fetcher.fetch(again);
    EXPECT_EQ(changed.status, Status::Ok);
    EXPECT_NE(changed.etag, first.etag);
    ASSERT_GT(reports.size(), 1);
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(reports.last(), std::make_pair(qint64(3 << 20), qint64(3 << 20)));
}

// Cancel while the copy runs (a progress dialog's Cancel), and a second fetch
// started from inside the first (a timer, the tray).
TEST_F(SiteFetch, CancelAndReentry)
{
    RoutingFetcher routing(fetcher, fetcher);
    for (HttpFetcher *through : std::initializer_list<HttpFetcher *>{&fetcher, &routing}) {
        SCOPED_TRACE(through == &fetcher ? "site fetcher" : "through the routing fetcher");
        FetchResult inner;
        FetchRequest request = toFile(kBigUrl);
        request.progress = [&](qint64 received, qint64) {
            if (received <= 256 * 1024) {
                inner = through->fetch(get(kPageUrl));
                through->cancel();
            }
        };
        EXPECT_EQ(through->fetch(request).status, Status::Cancelled);
        EXPECT_EQ(inner.status, Status::Busy);
        EXPECT_EQ(snapshot(download.path()), (FolderSnapshot{{u"tempor.zip"_s, kOld}}));

        through->cancel();  // nothing runs: no effect on the next fetch
        EXPECT_EQ(through->fetch(toFile(kPageUrl)).status, Status::Ok) << "usable again afterwards";
        download.write(u"tempor.zip"_s, kOld);
    }
}

} // namespace
