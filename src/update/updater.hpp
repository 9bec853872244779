#pragma once
// The updater facility: asks the release host for a newer version, downloads its package with
// progress events to the page, checks the package's minisign signature and hands it to the
// system's installer.
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>

#include "lib/app.hpp"
#include "platform/update_stage.hpp"
#include "shell/facility.hpp"
#include "shell/manifest.hpp"
#include "update/update_check.hpp"

class QNetworkAccessManager;

namespace velk::shell {

// Progress of a download, as the page's downloadAndInstall reports it:
// {id, event: "Started" | "Progress" | "Finished", data}.
inline constexpr const char* kUpdaterProgressEvent = "updater:progress";

class Updater : public QObject {
 public:
  Updater(UpdaterSettings settings, const AppManifest& manifest, EventSink emit, QObject* parent = nullptr);
  Facility facility();

 private:
  struct Pending {
    UpdateOffer offer;
    platform::StagedPackage package;  // open once the package is downloaded and verified
    bool downloading = false;
  };
  // One download as it runs.
  struct Transfer {
    platform::StagedPackage package;
    qint64 received = 0;
    bool started = false;
    std::string failure;  // the whole error text, once writing failed or the package grew too large
  };
  using Done = std::function<void(std::expected<std::filesystem::path, std::string>)>;

  void check(size_t endpoint, Answer answer);
  void download(std::int64_t id, Done done);
  std::string check_staged(std::int64_t id, Transfer& t);
  void install(std::int64_t id, Answer answer);
  void progress(std::int64_t id, const char* event, nlohmann::ordered_json data);
  Pending* pending(const nlohmann::json& args, std::int64_t& id, Answer& answer);

  UpdaterSettings settings_;
  SemVer current_;
  std::string current_text_;
  EventSink emit_;
  QNetworkAccessManager* net_;
  std::map<std::int64_t, Pending> offers_;
  std::int64_t next_id_ = 0;
};

}  // namespace velk::shell
