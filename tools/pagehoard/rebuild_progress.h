#pragma once
// TRebuildProgress: shows the progress of a library rebuild on a stream. On a terminal it draws
// one bar that it redraws in place; elsewhere (a pipe, a log) it writes one line for each new
// status text. Owned through ComPtr by the rebuild that calls it; main thread only.

#include <iosfwd>
#include <string>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/com_object.h"

namespace pgh::cli {

class TRebuildProgress : public ComObject<IPghDatabaseRebuildProgress> {
  public:
    TRebuildProgress(std::ostream& Out, bool Terminal) : out_(Out), terminal_(Terminal) {}
    HRESULT ShowRebuildProgress(BSTR Text, std::int32_t Percent, bool* Abort) override;
    // Ends the bar's line on a terminal.
    void Finish();

  private:
    std::ostream& out_;
    bool terminal_;
    std::string last_text_;  // UTF-8
    int last_percent_ = -1;
    int last_line_percent_ = -1;  // the percentage of the last line written (not a terminal)
    bool drawn_ = false;
};

}  // namespace pgh::cli
