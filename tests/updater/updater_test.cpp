// The real updater against a loopback HTTPS server (a certificate made for the run, trusted by
// this process only): a download cut short is a transfer failure with its own text, and a
// package is staged in a fresh folder that goes away when nothing needs it any more.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "minisign_keys.hpp"
#include "platform/update_stage.hpp"
#include "update/updater.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How the server answers a package request.
enum class Body { Whole, CutWithLength, CutChunked };

// An HTTPS server on a free loopback port with a certificate made for the run. Each request is
// answered from routes by its path, and any other path gets a 404.
class Server {
 public:
  explicit Server(const fs::path& dir) {
    const fs::path key = dir / "key.pem", cert = dir / "cert.pem";
    int made = QProcess::execute(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    QString::fromStdString(key.string()), "-out", QString::fromStdString(cert.string()), "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_EQ(made, 0) << "openssl could not make the test certificate";
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    auto certs = QSslCertificate::fromPath(QString::fromStdString(cert.string()));
    EXPECT_EQ(certs.size(), 1);
    QFile key_file(QString::fromStdString(key.string()));
    key_file.open(QIODevice::ReadOnly);
    conf.setLocalCertificateChain(certs);
    conf.setPrivateKey(QSslKey(&key_file, QSsl::Ec));
    server_.setSslConfiguration(conf);
    // The updater trusts the certificate through the process's default configuration.
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    client.addCaCertificates(certs);
    // Replacing the default configuration affects every later TLS client in this process.
    QSslConfiguration::setDefaultConfiguration(client);
    // Every queued connection is served on each signal, not just one.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
    });
    // Port 0 lets the system pick a free port, which url reads back.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
  }
  std::string url(const std::string& path) const {
    return fmt::format("https://127.0.0.1:{}{}", server_.serverPort(), path);
  }

  // Maps a request path to how the server answers and what it sends. serve looks it up on each
  // request, so tests may change it between requests.
  std::map<std::string, std::pair<Body, std::string>> routes;

 private:
  void serve(QTcpSocket* s) {
    // Request bytes pile up across readyRead calls until the blank line that ends the headers
    // arrives. Any request body is ignored.
    auto request = std::make_shared<QByteArray>();
    QObject::connect(s, &QIODevice::readyRead, s, [this, s, request] {
      request->append(s->readAll());
      if (!request->contains("\r\n\r\n")) return;
      // The path is the second space-separated token, so "GET /latest.json HTTP/1.1" gives
      // /latest.json.
      std::string path = request->split(' ').value(1).toStdString();
      auto it = routes.find(path);
      if (it == routes.end()) {
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return s->disconnectFromHost();
      }
      const auto& [body, bytes] = it->second;
      QByteArray data = QByteArray::fromStdString(bytes);
      if (body == Body::CutChunked) {
        s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        // The chunk header announces the full size, but only half follows and no final chunk
        // comes, so the stream ends in the middle of a chunk.
        s->write(QByteArray::number(data.size(), 16) + "\r\n" + data.left(data.size() / 2));
      } else {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(data.size()) +
                 "\r\nConnection: close\r\n\r\n");
        // CutWithLength announces the full length but sends half. For the test package, 200020
        // bytes are announced and 100010 are sent.
        s->write(body == Body::Whole ? data : data.left(data.size() / 2));
      }
      s->disconnectFromHost();
    });
    // Each socket frees itself once the server has disconnected it.
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }

  QSslServer server_;
};

// Runs an operation and spins a local event loop until it replies or 60 seconds pass. A reply
// given synchronously skips the loop, and a missing reply fails the test and becomes an error
// reply.
velk::Reply call(velk::shell::Facility& f, const std::string& op, const json& args) {
  std::optional<velk::Reply> reply;
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(60'000);
  f.operations.at(op)(args, [&](velk::Reply r) {
    reply = std::move(r);
    loop.quit();
  });
  if (!reply) loop.exec();
  EXPECT_TRUE(reply) << op << " never answered";
  return reply ? *reply : std::unexpected(std::string("no answer"));
}

std::vector<fs::path> staged_folders(const fs::path& updates) {
  std::vector<fs::path> out;
  std::error_code ec;
  // Any error ends the loop instead of throwing, so a missing updates folder yields an empty list.
  for (fs::directory_iterator it(updates, ec), end; !ec && it != end; it.increment(ec))
    if (velk::platform::is_staged_folder_name(velk::test::utf8(it->path().filename()))) out.push_back(it->path());
  return out;
}

velk::shell::AppManifest manifest_0_1_3() {
  velk::shell::AppManifest manifest;
  // The running version, 0.1.3, is below the 9.9.9 that offer serves.
  manifest.version = *velk::shell::parse_semver("0.1.3");
  manifest.version_text = "0.1.3";
  return manifest;
}

class UpdaterDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init returns a negative value only on failure.
    ASSERT_GE(sodium_init(), 0);
    // main points XDG_CACHE_HOME at a temporary folder. updates is emptied before each test so
    // that folder counts start from zero.
    updates = fs::path(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString()) / "updates";
    fs::remove_all(updates);
    server = std::make_unique<Server>(dir.path());
  }

  // A checked offer of version 9.9.9 whose package is `package`, served as `body`.
  json offer(velk::shell::Facility& f, Body body) {
    // Serves the package and a manifest whose entry for this platform holds its URL and a
    // signature made with the test keys. It then runs check and returns the id check assigned, or
    // an empty object when check fails.
    server->routes["/pkg/velk-setup.exe"] = {body, package};
    json manifest = {{"version", "9.9.9"},
                     {"platforms",
                      {{std::string(velk::shell::update_platform_key()),
                        {{"url", server->url("/pkg/velk-setup.exe")}, {"signature", keys.sign(package)}}}}}};
    server->routes["/latest.json"] = {Body::Whole, manifest.dump()};
    auto checked = call(f, "check", json::object());
    EXPECT_TRUE(checked && checked->is_object()) << (checked ? checked->dump() : checked.error());
    return checked && checked->is_object() ? json{{"id", (*checked)["id"].get<std::int64_t>()}} : json::object();
  }

  velk::test::TempDir dir;
  fs::path updates;
  std::unique_ptr<Server> server;
  velk::test::MinisignKeys keys;
  // Just over 200000 bytes, and a halved copy lacks the closing text.
  std::string package = std::string(200'000, 'P') + "end of the installer";
};

TEST_F(UpdaterDownload, ABodyCutShortIsATransferFailureNotATamperedPackage) {
  for (Body body : {Body::CutWithLength, Body::CutChunked}) {
    // A fresh updater is made for each way of cutting the body.
    velk::shell::Updater updater(
        velk::shell::UpdaterSettings{{server->url("/latest.json")}, keys.pubkey_b64(), "passive"}, manifest_0_1_3(),
        nullptr);
    auto f = updater.facility();
    auto r = call(f, "download", offer(f, body));
    ASSERT_FALSE(r) << "a cut body was taken for the package";
    EXPECT_TRUE(r.error().starts_with("下载更新包失败：传输中断")) << r.error();
    // The error must be the transfer-failure text and must lack the signature term, so a short
    // body is not taken for a tampered package.
    EXPECT_EQ(r.error().find("签名"), std::string::npos) << r.error();
    EXPECT_TRUE(staged_folders(updates).empty()) << "a failed download left its staged folder";
  }
}

TEST_F(UpdaterDownload, AVerifiedPackageIsHeldInAFreshFolderUntilItIsGivenUp) {
  // What an earlier run left is swept when the updater starts.
  {
    // Leaving this scope drops the handle but keeps the folder on disk, like one an earlier run
    // left behind.
    auto left = velk::platform::StagedPackage::create(updates, "velk-setup.exe");
    ASSERT_TRUE(left);
  }
  ASSERT_EQ(staged_folders(updates).size(), 1u);
  velk::shell::Updater updater(
      velk::shell::UpdaterSettings{{server->url("/latest.json")}, keys.pubkey_b64(), "passive"}, manifest_0_1_3(),
      nullptr);
  // Constructing the updater sweeps that leftover folder.
  EXPECT_TRUE(staged_folders(updates).empty());

  auto f = updater.facility();
  json id = offer(f, Body::Whole);
  auto r = call(f, "download", id);
  ASSERT_TRUE(r) << r.error();
  auto folders = staged_folders(updates);
  ASSERT_EQ(folders.size(), 1u);
  const fs::path staged = folders[0] / "velk-setup.exe";
  EXPECT_EQ(velk::test::read_text(staged), package);
  // The downloaded copy must match byte for byte and stay held while the offer is live.
  EXPECT_TRUE(velk::platform::staged_package_in_use(staged)) << "the verified package is not held";

  // No installer runs here: the attempt fails and the staged package goes.
  r = call(f, "install", id);
  ASSERT_FALSE(r);
  // The failed install also removes the staged folder.
  EXPECT_TRUE(staged_folders(updates).empty());
}

}  // namespace

int main(int argc, char** argv) {
  velk::test::TempDir cache;
  // The environment is set before QCoreApplication exists and the application is named, so
  // CacheLocation and the updates folder under it resolve inside the temporary folder wherever
  // XDG_CACHE_HOME is honoured.
  velk::test::set_env("XDG_CACHE_HOME", velk::test::utf8(cache.path()));
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("velk-updater-test");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
