// The service object's life, its connection to a library file and its properties.
#include <filesystem>

#include "dataservice/data_provider_server.h"
#include "platform/com/error_info.h"
#include "platform/system/write_log.h"
#include "platform/text/code_page.h"

namespace pgh {

// Creating the module can fail. In that case module_ stays null, and Module() then throws E_FAIL
// for each later call instead of dereferencing null.
TPghDataProviderServer::TPghDataProviderServer() {
    WriteLog("Create IPghDatabase");
    try {
        module_ = std::make_unique<TDataProviderModule>();
        // The callback captures this and is owned by the module's database. The destructor
        // releases the module before the object goes away.
        module_->Database().OnUpdateProgress = [this](int percent, bool& abort) {
            // A true result from ShowProgress sets abort, asking the engine to stop the running
            // update.
            if (ShowProgress(u"正在压缩数据库...", percent)) abort = true;
        };
    } catch (...) {
        // The object stays usable for nothing; every operation then reports a failure.
        module_.reset();
    }
}

TPghDataProviderServer::~TPghDataProviderServer() {
    module_.reset();
    WriteLog("Destroy IPghDatabase");
}

TDataProviderModule& TPghDataProviderServer::Module() {
    // This is the one check guarding every operation against a failed constructor.
    if (!module_) throw ComError(E_FAIL, "The library data service could not be created");
    return *module_;
}

HRESULT TPghDataProviderServer::Connect(BSTR FileName, VBOOL ReadOnly, VBOOL* RetValue) {
    return ComCall([&] {
        TUdbDataBase& db = Module().Database();
        // Any open library is closed first, so a failed Connect leaves the object disconnected
        // rather than still on the old file.
        Module().Disconnect();
        const bool read_only = ReadOnly != VARIANT_FALSE;
        // The read-only flag is changed only when it differs from the current one.
        if (read_only != db.ReadOnly()) db.SetReadOnly(read_only);
        const std::filesystem::path path(Utf16ToUtf8(BstrView(FileName)));
        // The full path is split into the engine's directory and file name. Get_DataFileDirectory
        // and Get_DataFileName return these two parts.
        db.SetDirectory(path.parent_path().string());
        db.SetDataBaseName(path.filename().string());
        bool connected = false;
        try {
            db.Open();
            connected = db.Connected();
        } catch (const std::exception&) {
            connected = false;
        }
        *RetValue = connected ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT TPghDataProviderServer::DisConnect() {
    return ComCall([&] { Module().Disconnect(); });
}

HRESULT TPghDataProviderServer::Get_DataFileName(BSTR* Value) {
    return ComCall([&] { *Value = BstrFromUtf8(Module().Database().DataBaseName()); });
}

HRESULT TPghDataProviderServer::Get_DataFileDirectory(BSTR* Value) {
    return ComCall([&] { *Value = BstrFromUtf8(Module().Database().Directory()); });
}

HRESULT TPghDataProviderServer::Get_ReadOnly_(VBOOL* Value) {
    return ComCall([&] { *Value = Module().Database().ReadOnly() ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT TPghDataProviderServer::Get_Connected(VBOOL* Value) {
    return ComCall(
        [&] { *Value = Module().Database().Connected() ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT TPghDataProviderServer::BeginBatch(VBOOL* RetValue) {
    return ComCall([&] { *RetValue = Module().BeginBatch() ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT TPghDataProviderServer::EndBatch(VBOOL Commit, VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = Module().EndBatch(Commit != VARIANT_FALSE) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

}  // namespace pgh
