/*
 * Runs the data service's library rebuild on the calling thread inside a progress dialog and turns
 * the service's answer into a TRebuildOutcome. Run makes the service in-process and passes it a
 * COM sink that wraps this dialog. Each progress call from the service goes through the sink to
 * Report, which shows it, runs events, calls OnProgress and returns the Cancel state. The sink
 * passes that state back as the Abort flag. Once the rebuild returns, the sink is detached from
 * the dialog.
 */
#include "app/rebuild_dialog.h"

#include <QCoreApplication>

#include <algorithm>

#include "app/app_texts.h"
#include "dataservice/interface/data_provider_server.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"

namespace pgh {

namespace {

// The service's callback, forwarding to the dialog while it lives.
class TProgressSink final : public ComObject<IPghDatabaseRebuildProgress> {
  public:
    explicit TProgressSink(TPghRebuildProgressDialog* Dialog) : dialog_(Dialog) {}
    // Abort is only ever set, never cleared, and a null Abort is skipped.
    HRESULT ShowRebuildProgress(BSTR Text, std::int32_t Percent, bool* Abort) override {
        const bool stop =
            dialog_ &&
            dialog_->Report(QString::fromStdU16String(std::u16string(BstrView(Text))), Percent);
        if (Abort && stop) *Abort = true;
        return S_OK;
    }
    // After this, any further call on the sink reports no abort and leaves the dialog untouched.
    void Detach() { dialog_ = nullptr; }

  private:
    TPghRebuildProgressDialog* dialog_;
};

}  // namespace

TPghRebuildProgressDialog::TPghRebuildProgressDialog(QWidget* Parent) : QProgressDialog(Parent) {
    setWindowTitle(QString::fromUtf8(app_texts::kRebuildTitle));
    setCancelButtonText(QString::fromUtf8(app_texts::kRebuildCancel));
    setRange(0, 100);
    setMinimumDuration(0);
    setAutoClose(false);
    // With auto reset off, a report of 100 does not reset the dialog, so Run still sees a cancel.
    setAutoReset(false);
    setWindowModality(Qt::WindowModal);
}

bool TPghRebuildProgressDialog::Report(const QString& Text, int Percent) {
    setLabelText(Text);
    // A report of 120 shows 100 and one of -5 shows 0; OnProgress still gets the raw value.
    setValue(std::clamp(Percent, 0, 100));
    QCoreApplication::processEvents();
    if (OnProgress) OnProgress(Percent);
    // Events run again so that whatever OnProgress did takes effect before the Cancel state is
    // read.
    QCoreApplication::processEvents();
    return wasCanceled();
}

TRebuildOutcome TPghRebuildProgressDialog::Run(const std::string& FileName, std::string* Message) {
    // Clears the Cancel state left over from an earlier Run.
    reset();
    show();
    ComPtr<IPghDataProviderServer> service;
    HRESULT hr = CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service);
    VARIANT_BOOL done = VARIANT_FALSE;
    ComPtr<TProgressSink> sink = MakeComObject<TProgressSink>(this);
    if (SUCCEEDED(hr))
        hr = service->ReBuildLibrary(Bstr(Utf8ToUtf16(FileName)).Get(), sink.Get(), &done);
    // Runs whether or not the service could be created, since the sink exists on both paths.
    sink->Detach();
    hide();
    if (FAILED(hr)) {
        try {
            ComCheck(hr);
        } catch (const ComError& e) {
            if (Message) *Message = e.what();
        }
        return TRebuildOutcome::kFailed;
    }
    // Checked before done, so a cancelled rebuild never counts as kDone or kInUse.
    if (wasCanceled()) return TRebuildOutcome::kCancelled;
    return done != VARIANT_FALSE ? TRebuildOutcome::kDone : TRebuildOutcome::kInUse;
}

}  // namespace pgh
