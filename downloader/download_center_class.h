#pragma once
// The download service's class, "PghDownloader.PghDownloadCenter", and its registration as the
// local server PghDownloader: all that the registrar needs of the service, without its code.

#include <string>

#include "platform/com/guid.h"
#include "platform/com/server_registration.h"

namespace pgh::downloader {

inline constexpr CLSID CLSID_PghDownloadCenter = MakeGuid("{8D41C2A7-6B3E-4F19-A2D5-7E0C9B3F4A61}");
inline constexpr const char* kDownloadCenterProgId = "PghDownloader.PghDownloadCenter";

// Registers the program at ProgramPath as the class's local server (whether it exists or not,
// as an installer does), replacing any earlier registration.
inline HRESULT RegisterDownloadCenter(const std::string& ProgramPath) {
    ClassRegistration r;
    r.clsid = CLSID_PghDownloadCenter;
    r.prog_id = kDownloadCenterProgId;
    r.description = "Pagehoard download service";
    r.local_server = "\"" + ProgramPath + "\"";
    return RegisterClassServer(r);
}

inline HRESULT UnregisterDownloadCenter() {
    return UnregisterClassServer(CLSID_PghDownloadCenter, kDownloadCenterProgId);
}

}  // namespace pgh::downloader
