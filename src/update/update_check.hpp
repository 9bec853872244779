#pragma once
// The pure half of the updater: the update manifest the release host serves, version order, and
// the minisign check of a downloaded package. No Qt and no network here.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/manifest.hpp"

namespace velk::shell {

// Semantic-version precedence: negative, zero or positive as `a` is older, equal or newer.
// Build metadata does not count; a pre-release sorts below its release.
int compare_versions(const SemVer& a, const SemVer& b);

// What the update manifest offers for this machine's platform.
struct UpdateOffer {
  std::string version;    // without a leading "v"
  std::string date;       // "pub_date", "" when absent
  std::string notes;      // "notes", "" when absent
  std::string url;        // the package, always https
  std::string signature;  // base64 of the package's .minisig file
};

// The manifest's platform key for the running build, e.g. "linux-x86_64", "windows-x86_64".
std::string_view update_platform_key();

// Reads {"version", "notes"?, "pub_date"?, "platforms": {key: {"url", "signature"}}}.
std::expected<UpdateOffer, std::string> parse_update_manifest(std::string_view text, std::string_view platform);

// Checks `data` against a minisign signature (base64 of the .minisig file, as the update manifest
// carries it) and the public key (base64 of the minisign public-key file, as the app manifest
// holds it). Only the prehashed form ("ED", BLAKE2b-512) is accepted; the legacy "Ed" form is
// refused. The trusted comment's global signature must hold too.
std::expected<void, std::string> verify_minisign(std::span<const unsigned char> data, std::string_view signature_b64,
                                                 std::string_view pubkey_b64);

}  // namespace velk::shell
