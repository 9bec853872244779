#pragma once
// The one object the page reaches over the web channel. Calls carry an id, a name and the
// arguments as JSON text; answers come back as (id, ok, json); native events travel in batches.
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "shell/capabilities.hpp"
#include "shell/command_runner.hpp"
#include "shell/facility.hpp"

class QWebEnginePage;

namespace velk::shell {

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(App& app, CommandRunner& runner, const FacilityRegistry& facilities, const CapabilityList& caps,
         std::string window_label, QObject* parent = nullptr);

  void attach(QWebEnginePage* page, WindowRef window) {
    page_ = page;
    window_ = window;
  }

  // Thread-safe: queues one event for the page.
  void post_event(std::string_view name, std::string payload_json);

  int in_flight() const { return in_flight_.load(); }

  Q_INVOKABLE void call(const QString& id, const QString& name, const QString& args);

 Q_SIGNALS:
  void answered(const QString& id, bool ok, const QString& json);
  void events(const QString& batch);

 private:
  void answer(const QString& id, const Reply& reply);  // any thread
  void call_facility(const QString& id, const std::string& name, const std::string& args);
  void flush_events();
  bool page_is_local() const;

  App& app_;
  CommandRunner& runner_;
  const FacilityRegistry& facilities_;
  const CapabilityList& caps_;
  std::string window_label_;
  QWebEnginePage* page_ = nullptr;
  WindowRef window_;
  std::atomic<int> in_flight_{0};

  std::mutex events_lock_;
  std::vector<std::pair<std::string, std::string>> pending_events_;
  bool flush_scheduled_ = false;
};

}  // namespace velk::shell
