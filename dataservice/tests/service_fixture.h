/*
 * SetUp keeps a fixed order: it registers the data service module first, since CoCreateInstance
 * finds the class through that registration, then creates the library file, then makes and
 * connects a read-write service. NewService throws ComError instead of returning null. Connect
 * passes the call's HRESULT to ComCheck and returns false when the service refuses the file. Tests
 * that need a second service on the same file call NewService and Connect themselves.
 */
#pragma once
// A library file in a fresh folder, the data service module registered in the test's registry,
// and a service object made by CoCreateInstance and connected to the file.

#include <gtest/gtest.h>

#include <string>

#include "dataservice/interface/data_provider_server.h"
#include "dataservice/library_schema.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/testing/test_env.h"

namespace pgh::testing {

inline void RegisterDataProvider() {
    ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK);
}

inline ComPtr<IPghDataProviderServer> NewService() {
    ComPtr<IPghDataProviderServer> service;
    HRESULT hr = CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service);
    if (FAILED(hr)) throw ComError(hr, "CoCreateInstance of the data service failed");
    return service;
}

inline bool Connect(IPghDataProviderServer* service, const std::string& path,
                    bool read_only = false) {
    Bstr file = Bstr::FromUtf8(path);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(service->Connect(file.Get(), read_only ? VARIANT_TRUE : VARIANT_FALSE, &ok));
    return ok != VARIANT_FALSE;
}

class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterDataProvider();
        // Each test gets its own temporary folder, so every test starts from a newly created
        // library.
        path_ = dir_.file("Travel notes.pgl");
        CreateLibraryDatabase(path_, "");
        service_ = NewService();
        ASSERT_TRUE(Connect(service_.Get(), path_));
    }
    void TearDown() override {
        // service_ stays null if SetUp stopped before NewService, so there is nothing to
        // disconnect.
        if (service_) service_->DisConnect();
    }

    TempDir dir_;
    std::string path_;
    ComPtr<IPghDataProviderServer> service_;
};

}  // namespace pgh::testing
