/*
 * Registers the native messaging host with Chromium and Firefox by writing one JSON manifest per
 * browser, and removes those manifests again. ManifestFiles works out each browser's file from
 * HOME and XDG_CONFIG_HOME and is the only source of paths for both install and removal. Install
 * builds the shared fields with Manifest, adds the browser's own allow-list, and saves each file
 * through WriteJson.
 */
#include "extbridge/native_host_manifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdlib>
#include <filesystem>

namespace pgh::extbridge {
namespace {

// An unset variable comes back empty, so unset and empty are treated alike below.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

QJsonObject Manifest(const std::string& HostProgram) {
    QJsonObject m;
    m["name"] = kNativeHostName;
    m["description"] = "Pagehoard: saves pages from the browser into a library";
    m["path"] = QString::fromStdString(HostProgram);
    m["type"] = "stdio";
    return m;
}

// A folder that could not be created is not reported here; it shows up as a failed open. QSaveFile
// writes a temporary file and renames it only on commit, so a failed write leaves any earlier
// manifest whole.
bool WriteJson(const std::string& Path, const QJsonObject& Object) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), ec);
    QSaveFile file(QString::fromStdString(Path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(Object).toJson());
    return file.commit();
}

struct TManifestFile {
    std::string Path;
    bool Firefox;
};

// Chromium's entry needs a configuration folder, Firefox's needs HOME. With HOME=/h and
// XDG_CONFIG_HOME unset or "rel", the files are
// /h/.config/chromium/NativeMessagingHosts/org.pagehoard.bridge.json and
// /h/.mozilla/native-messaging-hosts/org.pagehoard.bridge.json.
std::vector<TManifestFile> ManifestFiles() {
    const std::string home = Env("HOME");
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    if (config.empty() || config[0] != '/')
        config = home.empty() ? std::string() : home + "/.config";
    std::vector<TManifestFile> files;
    const std::string name = std::string(kNativeHostName) + ".json";
    if (!config.empty())
        files.push_back({config + "/chromium/NativeMessagingHosts/" + name, false});
    if (!home.empty()) files.push_back({home + "/.mozilla/native-messaging-hosts/" + name, true});
    return files;
}

}  // namespace

std::vector<std::string> NativeHostManifestPaths() {
    std::vector<std::string> paths;
    for (const TManifestFile& f : ManifestFiles()) paths.push_back(f.Path);
    return paths;
}

bool InstallNativeHostManifests(const std::string& HostProgram) {
    // Only an absolute path is accepted; "bin/host" returns false before anything is written.
    if (HostProgram.empty() || HostProgram[0] != '/') return false;
    const std::vector<TManifestFile> files = ManifestFiles();
    // With no place to write to, the result starts false, so an install that wrote nothing reports
    // failure.
    bool ok = !files.empty();
    for (const TManifestFile& f : files) {
        QJsonObject m = Manifest(HostProgram);
        if (f.Firefox)
            m["allowed_extensions"] = QJsonArray{kGeckoExtensionId};
        else
            m["allowed_origins"] =
                QJsonArray{QString("chrome-extension://%1/").arg(kChromiumExtensionId)};
        // WriteJson runs before "&& ok", so a failed first manifest does not stop the second from
        // being written.
        ok = WriteJson(f.Path, m) && ok;
    }
    return ok;
}

bool RemoveNativeHostManifests() {
    bool ok = true;
    for (const std::string& path : NativeHostManifestPaths()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        // Removing a missing file sets no error, which is why an absent manifest counts as
        // removed.
        ok = !ec && ok;
    }
    return ok;
}

}  // namespace pgh::extbridge
