/*
 * Implements the rebuild's progress callback. On a terminal each call redraws one bar in place and
 * repeats of the same text and percentage are skipped; elsewhere a line is written only when the
 * text changes, and Finish adds the last percentage when that line never showed it.
 */
#include "tools/pagehoard/rebuild_progress.h"

#include <algorithm>
#include <ostream>

#include "platform/com/bstr.h"
#include "platform/text/code_page.h"

namespace pgh::cli {

HRESULT TRebuildProgress::ShowRebuildProgress(BSTR Text, std::int32_t Percent, bool*) {
    const std::string text = Utf16ToUtf8(BstrView(Text));
    const int percent = std::clamp<int>(Percent, 0, 100);
    if (terminal_) {
        if (text == last_text_ && percent == last_percent_) return S_OK;
        constexpr int kWidth = 30;
        // For example, 45% fills 45 * 30 / 100 = 13 of the 30 cells.
        const int filled = percent * kWidth / 100;
        // The percentage is padded to three characters, and ESC[K clears whatever a longer earlier
        // text left to the right.
        out_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
             << (percent < 10    ? "  "
                 : percent < 100 ? " "
                                 : "")
             << percent << "% " << text << "\x1b[K" << std::flush;
        drawn_ = true;
    } else if (text != last_text_) {
        out_ << percent << "%\t" << text << "\n" << std::flush;
        last_line_percent_ = percent;
    }
    last_text_ = text;
    last_percent_ = percent;
    return S_OK;
}

void TRebuildProgress::Finish() {
    if (terminal_ && drawn_) out_ << "\n" << std::flush;
    // A long status (the compression) reports many percentages under one text: its last one
    // closes the list.
    if (!terminal_ && last_percent_ != last_line_percent_)
        out_ << last_percent_ << "%\t" << last_text_ << "\n" << std::flush;
    drawn_ = false;
}

}  // namespace pgh::cli
