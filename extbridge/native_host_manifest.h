#pragma once
// The browsers' registration of our native messaging host ("org.pagehoard.bridge"): one small
// JSON manifest per browser in the user's configuration folders, naming the host program and
// the one extension that may talk to it.
//
//   Chromium: $XDG_CONFIG_HOME/chromium/NativeMessagingHosts/org.pagehoard.bridge.json
//             (XDG_CONFIG_HOME defaulting to $HOME/.config); "allowed_origins" holds
//             "chrome-extension://<kChromiumExtensionId>/"
//   Firefox:  $HOME/.mozilla/native-messaging-hosts/org.pagehoard.bridge.json;
//             "allowed_extensions" holds kGeckoExtensionId
//
// Thread: any; touches only those files.

#include <string>
#include <vector>

namespace pgh::extbridge {

inline constexpr const char* kNativeHostName = "org.pagehoard.bridge";
// The host program's file name, installed beside the suite's other programs.
inline constexpr const char* kNativeHostProgram = "pagehoard-native-host";
// The extension's identifier in Chromium, fixed by the public key in its manifest ("key").
inline constexpr const char* kChromiumExtensionId = "mgenniofhgclgdndlbgnpbpbagckjakh";
// The extension's identifier in Firefox (browser_specific_settings.gecko.id).
inline constexpr const char* kGeckoExtensionId = "capture@pagehoard";

// The manifest files, Chromium's first; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::vector<std::string> NativeHostManifestPaths();

// Writes both manifests for the host program at HostProgram (an absolute path), creating their
// folders. False when HostProgram is not absolute or a manifest could not be written.
bool InstallNativeHostManifests(const std::string& HostProgram);

// Removes both manifests; true when neither remains (missing ones count as removed).
bool RemoveNativeHostManifests();

}  // namespace pgh::extbridge
