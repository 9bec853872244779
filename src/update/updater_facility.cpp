/*
 * Parses the manifest's updater settings, passing their error on unchanged, then creates an
 * Updater owned by the application object and returns its facility.
 */
#include "update/updater_facility.hpp"

#include <QCoreApplication>

#include "update/updater.hpp"

namespace velk::shell {

std::expected<Facility, std::string> updater_facility(const AppManifest& m, EventSink emit) {
  auto settings = parse_updater_settings(m.updater);
  if (!settings) return std::unexpected(settings.error());
  // Lives as long as the application object.
  auto* updater = new Updater(std::move(*settings), m, std::move(emit), QCoreApplication::instance());
  return updater->facility();
}

}  // namespace velk::shell
